// The engine context's owner of the incoming accounts' store (incoming.db3, AccountMapper) and the
// signals through which receiving and rule processing report progress. It enters the context
// through the engine's "incoming mail manager" slot (RegisterIncomingMailManager) and follows the
// context's close and reopen; everything at or above the incoming accounts reaches it with
// GetIncomingMailManager, everything below through the engine's interfaces it implements
// (ApplyDaemon::IIncomingMailAccountInfo, ApplyRulesProgressHandler by its progress handler).
//
// Signals fire on the thread that receives or processes and run their handlers there; handlers
// may be connected and disconnected from any thread meanwhile (the download stage on the engine
// thread, the received-mail report on the GUI thread).
#pragma once

#include "receivedaemon/Account.h"
#include "receivedaemon/AccountMapper.h"

#include "engine/ApplyRulesProgressHandler.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineStore.h"
#include "engine/IncomingMailAccountInfo.h"

// Connecting a slot compares an empty optional group key; GCC's sanitizer builds take that for a
// read of an uninitialised value. The warning is false and would show wherever slots connect.
#pragma GCC diagnostic push
#ifndef __clang__ // a GCC warning that clang does not know
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/signals2/signal.hpp>
#pragma GCC diagnostic pop

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A combiner of yes-or-no answers: true when every handler says yes, asking no further handler
// after the first no; `whenNone` without handlers.
template <bool whenNone> struct AllHandlersAgree {
    using result_type = bool;
    template <typename Answers> bool operator()(Answers first, Answers last) const
    {
        if (first == last)
            return whenNone;
        for (; first != last; ++first) {
            if (!*first)
                return false;
        }
        return true;
    }
};

class IncomingMailManager : public IEngineStore, public ApplyDaemon::IIncomingMailAccountInfo {
public:
    // Forwards what receiving and rule processing report to the manager's signals. Built on the
    // stack by whoever starts receiving or processing; it must not outlive the manager.
    class ProgressHandler : public ReceiveDaemon::Account::ReceiveProgressHandler,
                            public ApplyRulesProgressHandler {
    public:
        explicit ProgressHandler(IncomingMailManager& manager) : manager_(manager) {}

        void OnMessageHeaders(std::int64_t accountId, const std::string& subject,
                              const std::string& from, const std::string& to,
                              const std::string& uid) override;
        void OnMessageDownloaded(const std::filesystem::path& file,
                                 const std::string& uid) override;
        // True only when a handler is connected and every handler asks to cancel.
        bool IsCancelled() override;

        void OnProcessingMessage(const std::string&) override {}
        void OnMessageProcessed(std::int64_t accountId, const std::vector<std::string>& actions,
                                const std::string& uid) override;
        void OnApplyingList(const std::string&) override {}

    private:
        IncomingMailManager& manager_;
    };

    // Opens the account store in the data folder; accounts are made by the factory of their type.
    IncomingMailManager(const std::filesystem::path& dataFolder,
                        ReceiveDaemon::Implementation::AccountMapper::AccountFactory factory);
    ~IncomingMailManager() override;
    IncomingMailManager(const IncomingMailManager&) = delete;
    IncomingMailManager& operator=(const IncomingMailManager&) = delete;

    // Whether an incoming account is to be examined by the download (account id).
    boost::signals2::signal<bool(std::int64_t), AllHandlersAgree<true>> AccountFilter;
    // Whether receiving is to stop; asked through the progress handler only.
    boost::signals2::signal<bool(), AllHandlersAgree<false>> CancelQuery;
    // The download starts on an account (its display name); no handler stops it.
    boost::signals2::signal<bool(const std::string&), AllHandlersAgree<true>> AccountStarted;
    // A message's header arrived: account id, "Subject", "From" and "To" values, its unique id on
    // the server.
    boost::signals2::signal<void(std::int64_t, const std::string&, const std::string&,
                                 const std::string&, const std::string&)>
        MessageReceiving;
    // A message was stored: the file it was written to, its unique id.
    boost::signals2::signal<void(const std::filesystem::path&, const std::string&)> MessageReceived;
    // An account is done: new messages found, messages retrieved.
    boost::signals2::signal<void(int, int)> AccountFinished;
    // The rules went over a stored message: its account id, their action texts in order, its
    // unique id on that account's server.
    boost::signals2::signal<void(std::int64_t, const std::vector<std::string>&, const std::string&)>
        MessageProcessed;

    // The account's e-mail address; "" when no account has that id.
    std::string GetAccountAddress(std::int64_t accountId) override;

    ReceiveDaemon::Implementation::AccountMapper& GetAccountMapper() { return accounts_; }
    // The data folder the store lives in.
    const std::filesystem::path& GetDataFolder() const { return dataFolder_; }

    // The context's close and reopen: the store's connections go, and come back on the same file.
    void Close() override;
    void Reopen() override;

private:
    std::filesystem::path dataFolder_;
    ReceiveDaemon::Implementation::AccountMapper accounts_;
};

// Puts the manager into the registry's slot, to be built with the context; before its first use.
void RegisterIncomingMailManager(
    EngineRegistry& registry, ReceiveDaemon::Implementation::AccountMapper::AccountFactory factory);

// The manager of the registry's context, which is built first when there is none. The Internal
// error when no manager was registered.
IncomingMailManager& GetIncomingMailManager(EngineRegistry& registry = EngineRegistry::Instance());

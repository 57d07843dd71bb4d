// SendDaemon::CSendDaemon: the outbox as a whole and the one entry point of the transport. It is
// initialised on the outbox folder ("Mail/Outbox" of the data folder), loads every account folder
// there with its configuration and dispatcher, stores queued messages, drives dispatch steps over
// all accounts, and passes every send result on to the registered handlers (SendDaemonEvents.h).
// It also carries the antivirus conflict fix: while "NortonConflictFix" is on, every account
// sends one message per connection.
//
// The engine, its send thread and the user interface call it from their own threads. The account
// tables are guarded by one lock that is never held while a dispatcher works or waits, so adding
// or removing an account never waits for a dispatch step, and a result handler may call back in.
// Results arrive on sender worker threads, several at once.
//
// Flag results; failures leave the reason as the calling thread's last error; nothing throws.
#pragma once

#include "senddaemon/AccountList.h"
#include "senddaemon/DispatcherEvents.h"
#include "senddaemon/MessageFiles.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace SendDaemon {

class CBatchFolder;
class CConfiguration;
class CDispatcher;
class ISendDaemon_SendMessageEvents;

class CSendDaemon : public IDispatcher_SendMessageEvents {
public:
    CSendDaemon() = default;
    ~CSendDaemon() override;
    CSendDaemon(const CSendDaemon&) = delete;
    CSendDaemon& operator=(const CSendDaemon&) = delete;

    // Creates the folder when missing and loads its accounts; false at the first account whose
    // dispatcher cannot be made (the accounts loaded before it work).
    bool Initialize(const std::filesystem::path& outboxFolder);
    // Waits while any sender is busy, stops every dispatcher and forgets the accounts (no folder
    // is deleted); the sent count starts again at 0.
    void Uninitialize();
    bool GetFolder(std::filesystem::path& folder) const;

    // An empty id makes a new account and returns its id; a given id registers its existing
    // folder (true when it was registered already).
    bool AddAccount(std::string& accountId);
    // Stops the account's senders (waiting without limit), then deletes its folder with every
    // message in it.
    bool RemoveAccount(const std::string& accountId);
    bool GetAccountIds(std::vector<std::string>& accountIds) const;
    bool GetAccountFolder(const std::string& accountId, std::filesystem::path& folder) const;
    bool GetAccountValue(const std::string& accountId, std::string_view key, std::string& value) const;
    // While the conflict fix is on, "MaxMessagesPerConnection" is stored as "1".
    bool SetAccountValue(const std::string& accountId, std::string_view key, std::string_view value);
    bool GetServerValue(std::string_view key, std::string& value) const;
    // Writing exactly "True" to "NortonConflictFix" first sets every account to one message per
    // connection.
    bool SetServerValue(std::string_view key, std::string_view value);
    bool IsNortonConflictFixOn() const;

    // Store a message (text) in the account's queue or its ".Priority" folder; false for an
    // account that is not registered. With MoveSync::Unsynced the message's name is left for
    // the system to write, for a caller that finds a message lost in a system crash again.
    bool QueueMessage(const std::string& accountId, std::string_view text,
                      MoveSync sync = MoveSync::Durable);
    bool QueuePriorityMessage(const std::string& accountId, std::string_view text,
                              MoveSync sync = MoveSync::Durable);
    // Copies or moves every ".eml" file of the folder into the account's queue, keeping each
    // file's creation time.
    bool QueueMessageFile(const std::string& accountId, const std::filesystem::path& folder,
                          bool move);

    // One dispatch step of every account, in the order of their ids; true when any did something.
    // Leaves "Nothing to dispatch" as the last error.
    bool Dispatch();
    // Steps until one does nothing (running the user interface's pump between them); then, with
    // `wait`, waits while any sender is busy. True when any step did something.
    bool DispatchUntilIdle(bool wait);
    bool IsBusy();
    void WaitWhileBusy();
    void CancelSending();
    // The messages reported sent since the last Uninitialize. Always true.
    bool GetSentCount(int& count) const;

    // Each handler at most once; a second registration or removing an absent handler gives false
    // with the invalid-arguments internal error.
    bool AddEventHandler(ISendDaemon_SendMessageEvents* handler);
    bool RemoveEventHandler(ISendDaemon_SendMessageEvents* handler);

    void Dispatcher_OnSendComplete(const std::string& accountId, const std::string& file,
                                   const std::string& sender, const std::string& recipients) override;
    void Dispatcher_OnSendError(const std::string& accountId, const std::string& file,
                                const std::string& sender, const std::string& recipients,
                                const std::string& error) override;
    void Dispatcher_OnThreadStart() override;
    void Dispatcher_OnThreadExit() override;

private:
    // Account ids compare without regard to case.
    struct NoCaseLess {
        bool operator()(const std::string& first, const std::string& second) const;
    };
    using Handlers = std::vector<ISendDaemon_SendMessageEvents*>;

    bool LoadAccounts();
    bool AddAccountFolder(const std::string& accountId);
    bool CreateAccount(std::string& accountId);
    bool RegisterAccount(const std::string& accountId);
    // Drops the account's dispatcher and configuration and stops the dispatcher's senders; false
    // when there was neither.
    bool RemoveAccountEntries(const std::string& accountId);
    void ApplyOneMessagePerConnectionToAll();
    std::shared_ptr<CConfiguration> FindConfiguration(const std::string& accountId) const;
    // Null with the internal error before Initialize.
    std::shared_ptr<CConfiguration> GetServerConfiguration() const;
    // The queue folder (or ".Priority") of a listed account, opened at its first use and kept, so
    // that storing a message lists no folder; null with a clear error for an unlisted account.
    std::shared_ptr<CBatchFolder> AccountQueue(const std::string& accountId, bool priority);
    // The listed folder of the account id; empty when it is not listed.
    std::filesystem::path FindListedFolder(const std::string& accountId) const;
    std::vector<std::shared_ptr<CDispatcher>> SnapshotDispatchers() const;
    std::shared_ptr<const Handlers> SnapshotHandlers() const;
    bool DispatchAll();

    // Guards the account tables, the account list, the server configuration and the folder.
    mutable std::mutex accountsMutex_;
    std::map<std::string, std::shared_ptr<CDispatcher>, NoCaseLess> dispatchers_;
    std::map<std::string, std::shared_ptr<CConfiguration>, NoCaseLess> configurations_;
    std::shared_ptr<CConfiguration> serverConfiguration_;
    // The kept queue and priority folders by account id (AccountQueue).
    std::map<std::string, std::shared_ptr<CBatchFolder>, NoCaseLess> queues_;
    std::map<std::string, std::shared_ptr<CBatchFolder>, NoCaseLess> priorityQueues_;
    std::filesystem::path folder_;
    CAccountList accounts_;

    std::atomic<int> sentCount_{0};
    // Guards the handler list, which is replaced as a whole, so a result is passed on from a
    // copy while handlers come and go.
    mutable std::mutex handlersMutex_;
    std::shared_ptr<const Handlers> handlers_ = std::make_shared<const Handlers>();
};

} // namespace SendDaemon

// The send daemon as a store of the engine's context: it owns the outbox ("Mail/Outbox" of the
// data folder), initialises it when the context starts, and serves the engine's outgoing mail
// queue as its transport, passing each send result on to the queue's handlers.
#pragma once

#include "engine/EngineStore.h"
#include "engine/OutgoingTransport.h"
#include "senddaemon/SendDaemon.h"
#include "senddaemon/SendDaemonEvents.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

class EngineRegistry;

class SendDaemonStore : public IEngineStore,
                        public IOutgoingTransport,
                        private SendDaemon::ISendDaemon_SendMessageEvents {
public:
    explicit SendDaemonStore(std::filesystem::path outboxFolder);
    ~SendDaemonStore() override;

    SendDaemon::CSendDaemon& GetSendDaemon() { return daemon_; }

    void Start() override;
    void Close() override;
    void Reopen() override;

    bool GetAccountIds(std::vector<std::string>& ids) override;
    bool QueueMessage(const std::string& accountId, const std::string& mimeText) override;
    bool QueuePriorityMessage(const std::string& accountId, const std::string& mimeText) override;
    bool GetQueuedMessageCount(const std::string& accountId, std::size_t& count) override;
    // The queue's batches, the messages in flight, then the priority folder: a message handed to
    // a sender but not yet reported still counts as waiting, so it is never queued a second time.
    bool ForEachQueuedMessageFile(const std::string& accountId, const FileVisitor& visitor) override;
    void AddSendEventHandler(IOutgoingSendEvents& handler) override;
    void RemoveSendEventHandler(IOutgoingSendEvents& handler) override;

private:
    void SendDaemon_OnSendComplete(const std::string& accountId, const std::string& file,
                                   const std::string& sender, const std::string& recipients) override;
    void SendDaemon_OnSendError(const std::string& accountId, const std::string& file,
                                const std::string& sender, const std::string& recipients,
                                const std::string& error) override;
    void SendDaemon_OnThreadStart() override {}
    void SendDaemon_OnThreadExit() override {}
    std::vector<IOutgoingSendEvents*> SnapshotHandlers();

    std::filesystem::path outboxFolder_;
    SendDaemon::CSendDaemon daemon_;
    std::mutex handlersMutex_; // guards handlers_
    std::vector<IOutgoingSendEvents*> handlers_;
};

// Enters the send daemon into the registry's send-daemon slot; before the context is built.
void RegisterSendDaemonStore(EngineRegistry& registry);
// The send daemon of the registry's slot.
SendDaemon::CSendDaemon& GetRegistrySendDaemon(EngineRegistry& registry);

// The outgoing mail queue of the engine context: the hand-over point between the job store's
// scheduler and the send daemon. Each message gets its return path and standard header fields
// and is stored through the send daemon as a message file in its account's queue or priority
// folder; each message the send daemon reports sent or failed is passed on, with the account id
// and the header of its file, through the queue's signals. The queue holds no messages itself:
// its state is the outbox.
#pragma once

#include "engine/EngineContext.h"
#include "engine/EngineStore.h"
#include "engine/OutgoingTransport.h"
#include "engine/QueueImpl.h"

class OutgoingMailQueue : public QueueImpl, public IOutgoingSendEvents, public IEngineStore {
public:
    // Registers for the transport's send events until destroyed; the transport is not owned.
    explicit OutgoingMailQueue(IOutgoingTransport& transport);
    ~OutgoingMailQueue() override;
    OutgoingMailQueue(const OutgoingMailQueue&) = delete;
    OutgoingMailQueue& operator=(const OutgoingMailQueue&) = delete;

    void ForEachQueuedMessage(const std::string& accountId, const HeaderVisitor& visitor) override;

    // The header of a file that cannot be read is logged, and the signal still raised with what
    // was read (nothing when the file could not be opened).
    void OnMessageSent(const std::string& accountId, const std::filesystem::path& file) override;
    void OnMessageFailed(const std::string& accountId, const std::filesystem::path& file,
                         const std::string& error) override;

    // The queue keeps no file open: closing and reopening the stores leave it as it is.
    void Close() override {}
    void Reopen() override {}

protected:
    std::vector<std::string> DoGetAccountIds() override;
    bool DoEnqueue(const std::string& accountId, const std::string& returnPath,
                   const CMessage& message) override;
    bool DoEnqueuePriority(const std::string& accountId, const std::string& returnPath,
                           const CMessage& message) override;
    int DoGetQueuedCount(const std::string& accountId) override;

private:
    bool Store(const std::string& accountId, const std::string& returnPath, const CMessage& message,
               bool priority);

    IOutgoingTransport& transport_;
};

// Builds the queue over the send daemon's slot store when that implements IOutgoingTransport;
// nothing otherwise. The registry gives it the queue's slot.
EngineStoreBuilder OutgoingMailQueueBuilder();

// How the job store's scheduler hands messages to the outgoing transport: it asks, per outgoing
// account, how many messages it may still hand over, gives each due recipient's personalised
// message, and learns from the two signals which messages were sent or failed. Declared here,
// below the job store, because the engine's outgoing mail queue implements it.
#pragma once

#include "mime/Message.h"
#include "mime/MimeHeader.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <string>

namespace JobDaemon {

class IQueue {
public:
    // Called on the transport's sender threads, several at once: handlers must be safe for that.
    using SentHandler =
        std::function<void(const std::string& accountId, const CMimeHeader& header)>;
    using FailedHandler = std::function<void(const std::string& accountId,
                                             const CMimeHeader& header, const std::string& error)>;
    using AccountVisitor = std::function<void(const std::string& accountId)>;
    using HeaderVisitor = std::function<void(const CMimeHeader& header)>;

    virtual ~IQueue() = default;

    virtual boost::signals2::connection ConnectSent(const SentHandler& handler) = 0;
    virtual boost::signals2::connection ConnectFailed(const FailedHandler& handler) = 0;
    // Completes the message's header and stores it in the account's queue, or in its priority
    // folder; true when the message file was stored. The caller's message is not changed.
    virtual bool Enqueue(const std::string& accountId, const std::string& returnPath,
                         const CMessage& message) = 0;
    virtual bool EnqueuePriority(const std::string& accountId, const std::string& returnPath,
                                 const CMessage& message) = 0;
    // How many messages the account may take now (0 until its queue has drained enough).
    virtual int GetFreeCapacity(const std::string& accountId) = 0;
    // Messages waiting in the account's queue (not the priority ones).
    virtual int GetQueuedCount(const std::string& accountId) = 0;
    struct Room {
        int free = 0;
        int queued = 0;
    };
    // Both of the above from one count of the account's queue.
    virtual Room GetRoom(const std::string& accountId) = 0;
    virtual void ForEachAccount(const AccountVisitor& visitor) = 0;
    // The header of every message waiting for the account, the queue first, then the priority
    // folder. Throws JobDaemon::Exception when the account's folders cannot be opened.
    virtual void ForEachQueuedMessage(const std::string& accountId,
                                      const HeaderVisitor& visitor) = 0;
};

} // namespace JobDaemon

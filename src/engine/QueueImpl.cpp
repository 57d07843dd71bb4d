/*
 * Wraps the storage methods of a subclass in locking and the capacity rule, and passes send
 * results on through signals. Enqueueing, counting and listing accounts take the mutex before they
 * call a Do method; raising a signal does not take it.
 */
#include "engine/QueueImpl.h"

#include <algorithm>

boost::signals2::connection QueueImpl::ConnectSent(const SentHandler& handler)
{
    return sent_.connect(handler);
}

boost::signals2::connection QueueImpl::ConnectFailed(const FailedHandler& handler)
{
    return failed_.connect(handler);
}

bool QueueImpl::Enqueue(const std::string& accountId, const std::string& returnPath,
                        const CMessage& message)
{
    std::lock_guard lock(mutex_);
    return DoEnqueue(accountId, returnPath, message);
}

bool QueueImpl::EnqueuePriority(const std::string& accountId, const std::string& returnPath,
                                const CMessage& message)
{
    std::lock_guard lock(mutex_);
    return DoEnqueuePriority(accountId, returnPath, message);
}

int QueueImpl::GetFreeCapacity(const std::string& accountId)
{
    return GetRoom(accountId).free;
}

// Counted once: a count lists the account's queue folders.
JobDaemon::IQueue::Room QueueImpl::GetRoom(const std::string& accountId)
{
    std::lock_guard lock(mutex_);
    // GetQueuedCount locks the same mutex again, which works only because it is recursive.
    const int queued = GetQueuedCount(accountId);
    // With the default limits, 50 queued leaves room for 100 and 51 leaves none. The max matters
    // when the threshold is set above the capacity: threshold 200, capacity 150 and 180 queued
    // would give -30.
    const int free = queued > refillThreshold_ ? 0 : std::max(0, capacity_ - queued);
    return {free, queued};
}

int QueueImpl::GetQueuedCount(const std::string& accountId)
{
    std::lock_guard lock(mutex_);
    return DoGetQueuedCount(accountId);
}

void QueueImpl::ForEachAccount(const AccountVisitor& visitor)
{
    std::vector<std::string> ids;
    {
        std::lock_guard lock(mutex_);
        // A snapshot: accounts that appear during the visits are not included.
        ids = DoGetAccountIds();
    }
    for (const std::string& id : ids)
        visitor(id);
}

bool QueueImpl::NeedsRefill(const std::string& accountId)
{
    // True only for the moment of the count, as the mutex is released before the caller acts on
    // it.
    return GetQueuedCount(accountId) <= refillThreshold_;
}

bool QueueImpl::IsFull(const std::string& accountId)
{
    // Not the opposite of NeedsRefill: with the default limits, an account holding 100 is neither
    // full nor due for a refill.
    return GetQueuedCount(accountId) >= capacity_;
}

void QueueImpl::RaiseSent(const std::string& accountId, const CMimeHeader& header)
{
    // Handlers run on the calling thread, and one that blocks holds up that thread.
    sent_(accountId, header);
}

void QueueImpl::RaiseFailed(const std::string& accountId, const CMimeHeader& header,
                            const std::string& error)
{
    failed_(accountId, header, error);
}

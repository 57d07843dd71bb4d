// The generic part of the outgoing mail queue: the sent and failed signals, and the capacity
// rule by which the scheduler refills each account's queue in batches. An account whose queue
// holds at most the refill threshold (50) may take up to the capacity (150) minus what it holds;
// one holding more takes nothing until it has drained to the threshold. Counts are taken from
// the outbox on every question, never cached, so the queue always reflects what the senders have
// taken away. Where messages are stored, a subclass says.
//
// Enqueueing and the capacity questions hold one recursive mutex, so a capacity check and an
// enqueue of two callers do not interleave.
#pragma once

#include "engine/OutgoingQueue.h"

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class QueueImpl : public JobDaemon::IQueue {
public:
    boost::signals2::connection ConnectSent(const SentHandler& handler) override;
    boost::signals2::connection ConnectFailed(const FailedHandler& handler) override;
    bool Enqueue(const std::string& accountId, const std::string& returnPath,
                 const CMessage& message) override;
    bool EnqueuePriority(const std::string& accountId, const std::string& returnPath,
                         const CMessage& message) override;
    int GetFreeCapacity(const std::string& accountId) override;
    int GetQueuedCount(const std::string& accountId) override;
    Room GetRoom(const std::string& accountId) override;
    // The callback runs outside the mutex.
    void ForEachAccount(const AccountVisitor& visitor) override;

    void SetRefillThreshold(int threshold) { refillThreshold_ = threshold; }
    bool NeedsRefill(const std::string& accountId);
    void SetCapacity(int capacity) { capacity_ = capacity; }
    bool IsFull(const std::string& accountId);

protected:
    // The ids of all outgoing accounts; empty when they cannot be listed.
    virtual std::vector<std::string> DoGetAccountIds() = 0;
    virtual bool DoEnqueue(const std::string& accountId, const std::string& returnPath,
                           const CMessage& message) = 0;
    virtual bool DoEnqueuePriority(const std::string& accountId, const std::string& returnPath,
                                   const CMessage& message) = 0;
    // 0 for an account without a folder, or when counting fails.
    virtual int DoGetQueuedCount(const std::string& accountId) = 0;

    void RaiseSent(const std::string& accountId, const CMimeHeader& header);
    void RaiseFailed(const std::string& accountId, const CMimeHeader& header,
                     const std::string& error);

private:
    boost::signals2::signal<void(const std::string&, const CMimeHeader&)> sent_;
    boost::signals2::signal<void(const std::string&, const CMimeHeader&, const std::string&)>
        failed_;
    std::recursive_mutex mutex_; // serialises enqueueing and the capacity questions
    std::atomic<int> refillThreshold_{50};
    std::atomic<int> capacity_{150};
};

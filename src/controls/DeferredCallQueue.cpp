/*
 * Keeps posted calls under a lock and runs them in batches outside it. RunDeferredCalls empties
 * the queue through TakeAll, so a running call can post more without joining its own batch.
 */
#include "controls/DeferredCallQueue.h"

#include <iterator>
#include <thread>
#include <utility>

void DeferredCallQueue::Post(Call call)
{
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(call));
    // Only the first call of a batch gives notice. The notice runs with the lock held, and the
    // recursive mutex lets it use the queue on this thread.
    if (pending_.size() == 1 && postNotice_)
        postNotice_();
}

bool DeferredCallQueue::HasPending()
{
    std::lock_guard lock(mutex_);
    return !pending_.empty();
}

void DeferredCallQueue::SetPostNotice(std::function<void()> notify)
{
    std::lock_guard lock(mutex_);
    postNotice_ = std::move(notify);
}

std::vector<DeferredCallQueue::Call> DeferredCallQueue::TakeAll()
{
    std::lock_guard lock(mutex_);
    return std::exchange(pending_, {});
}

void DeferredCallQueue::PutBack(std::vector<Call> calls)
{
    std::lock_guard lock(mutex_);
    pending_.insert(pending_.begin(), std::make_move_iterator(calls.begin()),
                    std::make_move_iterator(calls.end()));
}

bool RunDeferredCalls(DeferredCallQueue& queue)
{
    std::vector<DeferredCallQueue::Call> batch = queue.TakeAll();
    for (auto call = batch.begin(); call != batch.end(); ++call) {
        try {
            (*call)();
        } catch (...) {
            // Starting at call + 1 leaves out the call that threw, so it is not repeated.
            queue.PutBack(
                {std::make_move_iterator(call + 1), std::make_move_iterator(batch.end())});
            throw;
        }
        std::this_thread::yield();
    }
    return !batch.empty();
}

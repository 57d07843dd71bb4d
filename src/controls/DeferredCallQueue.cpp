#include "controls/DeferredCallQueue.h"

#include <thread>
#include <utility>

void DeferredCallQueue::Post(Call call)
{
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(call));
}

std::vector<DeferredCallQueue::Call> DeferredCallQueue::TakeAll()
{
    std::lock_guard lock(mutex_);
    return std::exchange(pending_, {});
}

bool RunDeferredCalls(DeferredCallQueue& queue)
{
    std::vector<DeferredCallQueue::Call> batch = queue.TakeAll();
    for (DeferredCallQueue::Call& call : batch) {
        call();
        std::this_thread::yield();
    }
    return !batch.empty();
}

/*
 * Each body runs on its own thread and sets a shared flag last, by which the next Start finds and
 * joins ended threads.
 */
#include "gui/status/WorkerThreads.h"

void WorkerThreads::Start(std::function<void()> body)
{
    JoinEnded();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([body = std::move(body), done] {
        body();
        done->store(true);
    });
    std::lock_guard lock(mutex_);
    workers_.push_back({std::move(thread), std::move(done)});
}

void WorkerThreads::JoinEnded()
{
    std::list<Worker> ended;
    {
        std::lock_guard lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            // Taken before the splice, after which the iterator walks the other list.
            auto next = std::next(it);
            if (it->done->load())
                ended.splice(ended.end(), workers_, it);
            it = next;
        }
    }
    for (Worker& worker : ended)
        worker.thread.join();
}

void WorkerThreads::JoinAll()
{
    std::list<Worker> all;
    {
        std::lock_guard lock(mutex_);
        // Joined outside the lock, since a body that calls Count would otherwise deadlock with the
        // join.
        all.swap(workers_);
    }
    for (Worker& worker : all)
        worker.thread.join();
}

std::size_t WorkerThreads::Count()
{
    std::lock_guard lock(mutex_);
    return workers_.size();
}

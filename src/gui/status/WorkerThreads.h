// Short-lived worker threads that a window starts and must not outlive: each is tracked until it
// has ended, and the owner's destruction joins those still running, so that none reaches a
// destroyed window's queue.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads() { JoinAll(); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts the body on a thread of its own; joins the workers that have ended meanwhile.
    void Start(std::function<void()> body);
    void JoinAll();
    // Workers started and not yet joined.
    std::size_t Count();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void JoinEnded();

    std::mutex mutex_; // guards workers_
    std::list<Worker> workers_;
};

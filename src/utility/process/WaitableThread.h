// Runs one task on a worker thread while the waiting thread stays responsive: the waiter calls an
// idle function (the GUI's event pump, WaitPump.h) until the task has ended, then rethrows the
// task's failure as WaitableThread::Exception.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

class WaitableThread {
public:
    // The failure of a task; its message is the task's error text alone.
    class Exception : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Starts the task at once.
    explicit WaitableThread(std::function<void()> task);
    // Joins the worker if nobody waited; a failure of the task is then dropped.
    ~WaitableThread();
    WaitableThread(const WaitableThread&) = delete;
    WaitableThread& operator=(const WaitableThread&) = delete;

    // Calls `idle` at least once per `interval` until the task has ended, then throws Exception
    // when it failed. A second call returns at once without throwing.
    void Wait(const std::function<void()>& idle, std::chrono::milliseconds interval);
    // Wait running the process's pump (RunWaitPump) every 50 ms.
    void Wait();

private:
    void Run();

    std::function<void()> task_;
    std::string errorText_; // written by the worker before done_ is set
    std::atomic<bool> done_{false};
    std::mutex doneMutex_; // pairs with doneSignal_ so the waiter wakes when the task ends
    std::condition_variable doneSignal_;
    std::thread worker_;
};

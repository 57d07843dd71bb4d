/*
 * Runs a task on its own thread and carries a failure back as text. Run stores the text and
 * signals the end; Wait alternates the idle function with short sleeps, then joins and throws.
 */
#include "utility/process/WaitableThread.h"

#include "utility/process/WaitPump.h"
#include "utility/runtime/ZqkException.h"

WaitableThread::WaitableThread(std::function<void()> task) : task_(std::move(task))
{
    worker_ = std::thread([this] { Run(); });
}

WaitableThread::~WaitableThread()
{
    if (worker_.joinable())
        worker_.join();
}

void WaitableThread::Run()
{
    // An exception leaving a thread's function would terminate the process.
    try {
        if (task_)
            task_();
    } catch (const CZqkException& error) {
        errorText_ = FormatExceptionMessage("%s", &error);
    } catch (const std::exception& error) {
        errorText_ = error.what();
    } catch (...) {
        errorText_ = "Unknown error";
    }
    // Without the lock, the signal could fall between the waiter's check and its sleep.
    std::lock_guard lock(doneMutex_);
    done_ = true;
    doneSignal_.notify_all();
}

void WaitableThread::Wait(const std::function<void()>& idle, std::chrono::milliseconds interval)
{
    if (!worker_.joinable())
        return;
    while (!done_) {
        if (idle)
            idle();
        std::unique_lock lock(doneMutex_);
        doneSignal_.wait_for(lock, interval, [this] { return done_.load(); });
    }
    // Joining also makes the second call return early.
    worker_.join();
    if (!errorText_.empty())
        throw Exception(errorText_);
}

void WaitableThread::Wait()
{
    Wait(RunWaitPump, std::chrono::milliseconds(50));
}

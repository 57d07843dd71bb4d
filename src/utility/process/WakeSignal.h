// What a thread that would otherwise look for work every so often waits for instead: the signals
// of its work (a stop request, a queued message, a changed setting) and the time its next work
// falls due. A WakeSignal is raised by whoever brings the work; a WakeWaiter is one thread's wait
// for any of a few signals. A raise that comes while the thread is busy is kept, so the thread's
// next wait returns at once: nothing raised between a look for work and the wait is missed.
//
// Any thread may raise a signal; a waiter is used by the thread that made it. A raise with
// nobody following the signal costs a lock and nothing more.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

class WakeWaiter;

class WakeSignal {
public:
    WakeSignal() = default;
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Wakes every waiter that follows the signal, or marks it raised for its next wait.
    void Raise();

private:
    friend class WakeWaiter;
    std::mutex mutex_; // guards waiters_
    std::vector<WakeWaiter*> waiters_;
};

class WakeWaiter {
public:
    using Clock = std::chrono::steady_clock;

    // Follows the signals from now until the object ends; the signals must outlive it.
    explicit WakeWaiter(std::vector<WakeSignal*> signals);
    ~WakeWaiter();
    WakeWaiter(const WakeWaiter&) = delete;
    WakeWaiter& operator=(const WakeWaiter&) = delete;

    // Returns once a followed signal has been raised since the last wait returned (or since the
    // object was made), or at the deadline: true when a signal was raised.
    bool WaitUntil(Clock::time_point deadline);
    bool WaitFor(Clock::duration timeout) { return WaitUntil(Clock::now() + timeout); }

private:
    friend class WakeSignal;
    void Wake();

    std::vector<WakeSignal*> signals_;
    std::mutex mutex_; // guards raised_
    std::condition_variable woken_;
    bool raised_ = false;
};

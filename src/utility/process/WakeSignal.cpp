/*
 * Links signals and waiters many to many: each waiter registers itself with its signals, and a
 * raise sets a flag in every registered waiter. Locks are taken signal first, then waiter.
 */
#include "utility/process/WakeSignal.h"

#include <algorithm>
#include <utility>

// Under the signal's lock, so that a waiter cannot end while it is being woken.
void WakeSignal::Raise()
{
    std::lock_guard lock(mutex_);
    for (WakeWaiter* waiter : waiters_)
        waiter->Wake();
}

WakeWaiter::WakeWaiter(std::vector<WakeSignal*> signals) : signals_(std::move(signals))
{
    for (WakeSignal* signal : signals_) {
        std::lock_guard lock(signal->mutex_);
        signal->waiters_.push_back(this);
    }
}

WakeWaiter::~WakeWaiter()
{
    for (WakeSignal* signal : signals_) {
        std::lock_guard lock(signal->mutex_);
        // Removes every entry, including those of a signal listed twice.
        std::erase(signal->waiters_, this);
    }
}

void WakeWaiter::Wake()
{
    {
        std::lock_guard lock(mutex_);
        raised_ = true;
    }
    woken_.notify_one();
}

bool WakeWaiter::WaitUntil(Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    woken_.wait_until(lock, deadline, [this] { return raised_; });
    const bool raised = raised_;
    // Several raises before a wait collapse into one return.
    raised_ = false;
    return raised;
}

/*
 * Hands out numbered tickets under one mutex and lets the caller whose ticket equals serving_ go
 * ahead, until Release moves serving_ on.
 */
#include "sqlite3x/WriterQueue.h"

namespace sqlite3x {

bool WriterQueue::Acquire(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    std::uint64_t ticket = nextTicket_++;
    if (turnChanged_.wait_for(lock, timeout, [&] { return serving_ == ticket; }))
        return true;
    abandoned_.insert(ticket);
    return false;
}

bool WriterQueue::TryAcquire()
{
    std::lock_guard lock(mutex_);
    if (serving_ != nextTicket_)
        return false;
    ++nextTicket_;
    return true;
}

void WriterQueue::Release()
{
    {
        std::lock_guard lock(mutex_);
        ++serving_;
        // Tickets given up are passed over, or the queue would stop at them: with 4 abandoned, a
        // release by holder 3 serves 5.
        while (abandoned_.erase(serving_) > 0)
            ++serving_;
    }
    turnChanged_.notify_all();
}

std::size_t WriterQueue::WaitingCount() const
{
    std::lock_guard lock(mutex_);
    if (serving_ == nextTicket_)
        return 0;
    // With serving_ 3, nextTicket_ 6 and ticket 4 abandoned, 6 - 3 - 1 - 1 leaves one waiter,
    // ticket 5.
    return static_cast<std::size_t>(nextTicket_ - serving_ - 1) - abandoned_.size();
}

} // namespace sqlite3x

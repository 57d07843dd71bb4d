#include "senddaemon/SenderIdleSignal.h"

namespace SendDaemon {

SenderIdleSignal& SenderIdleSignal::Instance()
{
    // Never destroyed: a worker may still finish a command while the process exits.
    static SenderIdleSignal* signal = new SenderIdleSignal;
    return *signal;
}

std::uint64_t SenderIdleSignal::Count()
{
    std::lock_guard lock(mutex_);
    return count_;
}

void SenderIdleSignal::Notify()
{
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    changed_.notify_all(); // no system call while nobody waits
}

bool SenderIdleSignal::WaitPast(std::uint64_t seen, std::chrono::microseconds limit)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return count_ > seen; });
}

} // namespace SendDaemon

#include "utility/process/WaitPump.h"

#include <mutex>

namespace {

std::mutex pumpMutex; // guards installedPump
std::function<void()> installedPump;

} // namespace

void SetWaitPump(std::function<void()> pump)
{
    std::lock_guard lock(pumpMutex);
    installedPump = std::move(pump);
}

void RunWaitPump()
{
    std::function<void()> pump;
    {
        // Run outside the lock: a pump may dispatch work that installs another pump.
        std::lock_guard lock(pumpMutex);
        pump = installedPump;
    }
    if (pump)
        pump();
}

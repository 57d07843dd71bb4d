/*
 * Keeps the installed pump in one atomic pointer, so installing and calling may happen on
 * different threads.
 */
#include "datalayer/WaitMessagePump.h"

#include <atomic>

namespace DataLayer {

namespace {
std::atomic<WaitMessagePumpFunction> installedPump{nullptr};
}

void SetWaitMessagePump(WaitMessagePumpFunction pump)
{
    installedPump = pump;
}

bool PumpWaitMessages()
{
    // Loaded once, so the null test and the call use the same pointer.
    WaitMessagePumpFunction pump = installedPump.load();
    return pump ? pump() : false;
}

} // namespace DataLayer

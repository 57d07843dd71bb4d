/*
 * Blocks an engine thread until a signal is raised or a time comes, by adding the engine's and the
 * settings' signals to the thread's own before the waiter is built.
 */
#include "engine/EngineWait.h"

#include "engine/RunFlags.h"
#include "utility/process/WaitPump.h"
#include "utility/settings/IniFile.h"

#include <utility>

namespace {

std::vector<WakeSignal*> WithEngineSignals(std::vector<WakeSignal*> own)
{
    own.push_back(&EngineWakeSignal());
    own.push_back(&IniFileWrittenSignal());
    return own;
}

} // namespace

EngineWaiter::EngineWaiter(std::vector<WakeSignal*> own) : waiter_(WithEngineSignals(std::move(own)))
{
}

bool EngineWaiter::WaitUntil(Clock::time_point due)
{
    RunWaitPump();
    return waiter_.WaitUntil(due);
}

#include "engine/RunFlags.h"

#include "utility/process/WakeSignal.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <atomic>

namespace {

std::atomic<bool> paused{false};
std::atomic<bool> stopRequested{false};
std::atomic<bool> cyclesEnabled{true};

} // namespace

bool IsPaused()
{
    return paused.load();
}

void Pause()
{
    paused.store(true);
    EngineWakeSignal().Raise();
}

void Resume()
{
    paused.store(false);
    EngineWakeSignal().Raise();
}

bool IsStopRequested()
{
    return stopRequested.load();
}

void SetStopRequested(bool requested)
{
    stopRequested.store(requested);
    EngineWakeSignal().Raise();
}

void RequestStop()
{
    stopRequested.store(true);
    EngineWakeSignal().Raise();
}

bool IsAborted()
{
    return paused.load() || stopRequested.load();
}

bool AreCyclesEnabled()
{
    return cyclesEnabled.load();
}

void EnableCycles(bool enabled)
{
    cyclesEnabled.store(enabled);
    EngineWakeSignal().Raise();
}

std::int32_t IsSendOnceRequested()
{
    return GetRecentSettingInt(Settings::Service::SendOnce);
}

WakeSignal& EngineWakeSignal()
{
    // Never destroyed: a thread may still follow it while the program's statics are destroyed.
    static WakeSignal* const signal = new WakeSignal;
    return *signal;
}

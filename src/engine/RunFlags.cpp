/*
 * Holds three atomic switches and one stop source. Each setter stores its value before raising the
 * wake signal, so a loop that wakes reads the new state. The stop flag and the stop source change
 * together under one mutex.
 */
#include "engine/RunFlags.h"

#include "utility/process/WakeSignal.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> paused{false};
std::atomic<bool> stopRequested{false};
std::atomic<bool> cyclesEnabled{true};

std::mutex stopSourceMutex; // guards stopSource
std::stop_source stopSource;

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
    std::lock_guard lock(stopSourceMutex);
    stopRequested.store(requested);
    // A stopped source cannot be reset, so clearing replaces it, and tokens handed out earlier
    // stay stopped. Clearing without a request keeps the source, so tokens in use still hear the
    // next stop. Stop callbacks run here under the mutex and must not call GetStopToken.
    if (requested)
        stopSource.request_stop();
    else if (stopSource.stop_requested())
        stopSource = std::stop_source();
    EngineWakeSignal().Raise();
}

void RequestStop()
{
    SetStopRequested(true);
}

std::stop_token GetStopToken()
{
    std::lock_guard lock(stopSourceMutex);
    return stopSource.get_token();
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

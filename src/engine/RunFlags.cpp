#include "engine/RunFlags.h"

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
}

void Resume()
{
    paused.store(false);
}

bool IsStopRequested()
{
    return stopRequested.load();
}

void SetStopRequested(bool requested)
{
    stopRequested.store(requested);
}

void RequestStop()
{
    stopRequested.store(true);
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
}

std::int32_t IsSendOnceRequested()
{
    return GetRecentSettingInt(Settings::Service::SendOnce);
}

// links: pursuivo_engine
// The main engine loop's look for a due cycle, which it takes once a second while idle so that a
// change of the settings by another process or by hand is seen: the pause switch, the schedule
// and the last completed cycle, and the send-only request. "Reloaded" makes every look find the
// kept settings out of date, as a look a second after the last one does: a stat of "Zoba.cfg"
// then, and no parse while the file is unchanged. Reported as the time of one look.
#include "engine/CheckSchedule.h"
#include "engine/RunFlags.h"
#include "utility/settings/IniFile.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "BenchDataFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

// A data folder of the benchmark's own, with a check every 5 minutes that has just completed.
const bool dataFolderReady = [] {
    if (!benchdata::UseOwnDataFolder())
        return false;
    SetSettingInt(1, Settings::Service::UsePeriod);
    SetSettingInt(5, Settings::Service::Period);
    SetSettingInt(static_cast<std::int32_t>(std::time(nullptr)), Settings::Service::LastCompleted);
    return true;
}();

bool Look()
{
    return !IsPaused() && (IsCheckDue() || IsSendOnceRequested() != 0);
}

void BM_LookKept(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Look());
}
BENCHMARK(BM_LookKept);

void BM_LookReloaded(benchmark::State& state)
{
    for (auto _ : state) {
        NoteIniFileWrittenElsewhere();
        benchmark::DoNotOptimize(Look());
    }
}
BENCHMARK(BM_LookReloaded);

} // namespace

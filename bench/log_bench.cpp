// links: pursuivo_utility
// Writing log lines: each reads its three switches from the settings, takes the cross-process
// log mutex and appends to log.txt. Reported as lines per second; the filtered case shows what a
// dropped debug line costs.
#include "utility/log/Log.h"
#include "utility/log/LogFile.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "BenchDataFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A data folder of the benchmark's own, so the user's log is never touched.
const bool dataFolderReady = benchdata::UseOwnDataFolder();

void BM_WriteLogLine(benchmark::State& state)
{
    std::filesystem::remove(GetLogFilePath());
    SetSettingInt(0, Settings::Service::LogErrorsOnly); // makes Zoba.cfg exist, as in real use
    int i = 0;
    for (auto _ : state)
        WriteLog(LogLevel::Info, "Message %d sent to subscriber@example.org", ++i);
    state.SetItemsProcessed(state.iterations());
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteLogLine)->Iterations(100000)->Unit(benchmark::kMillisecond);

void BM_FilteredDebugLine(benchmark::State& state)
{
    for (auto _ : state)
        WriteLog(LogLevel::Debug, "Dropped before formatting %d", 1);
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FilteredDebugLine)->Iterations(100000)->Unit(benchmark::kMillisecond);

} // namespace

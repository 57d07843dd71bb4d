// links: pursuivo_utility
// Reading settings from Zoba.cfg: after the first read a read costs a stat of the file and a
// look-up in the parsed copy, never a parse. Reported as reads per second.
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "BenchDataFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A data folder of the benchmark's own, so the user's settings are never touched.
const bool dataFolderReady = benchdata::UseOwnDataFolder();

// A file of realistic size: every section of the program, plus column and address families.
void FillConfiguration()
{
    for (int i = 0; i < 40; ++i) {
        WriteIniInt(100 + i, "Layout", "ColumnWidth" + std::to_string(i));
        WriteIniString("member" + std::to_string(i) + "@example.org", "AutoComplete",
                       "Address" + std::to_string(i));
    }
    SetSettingInt(1, Settings::Execution::DebugMode);
    SetSettingString("Dear friend", Settings::Service::SubstituteName);
}

void BM_GetSettingInt(benchmark::State& state)
{
    FillConfiguration();
    for (auto _ : state)
        benchmark::DoNotOptimize(GetSettingInt(Settings::Execution::DebugMode));
    state.counters["reads/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GetSettingInt)->Iterations(100000)->Unit(benchmark::kMillisecond);

void BM_GetSettingString(benchmark::State& state)
{
    FillConfiguration();
    for (auto _ : state)
        benchmark::DoNotOptimize(GetSettingString(Settings::Service::SubstituteName));
    state.counters["reads/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GetSettingString)->Iterations(100000)->Unit(benchmark::kMillisecond);

} // namespace

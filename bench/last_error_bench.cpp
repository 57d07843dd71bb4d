// links: pursuivo_utility
// Cost of the per-thread last error, called on every failure path of the engine.
#include "utility/runtime/LastError.h"

#include <benchmark/benchmark.h>

static void BM_SetAndGetLastError(benchmark::State& state)
{
    for (auto _ : state) {
        SetLastErrorText("Cannot open the file.");
        benchmark::DoNotOptimize(GetLastErrorMessage());
    }
}
BENCHMARK(BM_SetAndGetLastError);

// links: pursuivo_datalayer
// Memo texts rewritten over and over, as the list editor and the engine change message texts all
// day: 2,000 records with two memo columns, then eight rounds of 20,000 rewrites of a random
// text, each a little longer than it was (so it moves to a new block and frees the old one, and
// the freed blocks are mostly too small for the next text). Each round's time is a counter; the
// rounds must take about as long as the first (counter last_to_first), however many blocks
// earlier rounds freed.
#include "datalayer/CSTable.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

using namespace DataLayer;
namespace fs = std::filesystem;

namespace {

constexpr int recordCount = 2000;
constexpr int rounds = 8;
constexpr int rewritesPerRound = 20000;

const ColumnDescriptor memoColumns[] = {
    {columnText, 15, 512, ""}, {columnMemo, 4, 512, ""}, {columnMemo, 4, 512, ""}, {0, 0, 0, ""}};

void BM_MemoRewriteRounds(benchmark::State& state)
{
    std::string pattern = (fs::temp_directory_path() / "pursuivo-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    fs::path folder = pattern;
    setenv("PURSUIVO_DATA_DIR", folder.c_str(), 1);
    std::mt19937 random(1);
    std::uniform_int_distribution<int> record(0, recordCount - 1);
    std::uniform_int_distribution<int> length(20, 100);
    std::uniform_int_distribution<int> growth(1, 16);
    for (auto _ : state) {
        CSTable table;
        if (!table.Open(folder / "9.FLU", memoColumns, false, true))
            std::abort();
        for (int i = 0; i < recordCount; ++i) {
            table.AppendRecord();
            table.SetField(1, std::to_string(i));
            table.SetField(2, std::string(static_cast<std::size_t>(length(random)), 'a'));
            table.SetField(3, std::string(static_cast<std::size_t>(length(random)), 'b'));
        }
        double firstRound = 0;
        for (int round = 1; round <= rounds; ++round) {
            auto started = std::chrono::steady_clock::now();
            for (int rewrite = 0; rewrite < rewritesPerRound; ++rewrite) {
                table.GoTo(record(random));
                int column = 2 + rewrite % 2;
                std::size_t longer = table.GetField(column).size() +
                                     static_cast<std::size_t>(growth(random));
                table.SetField(column, std::string(longer, 'c'));
            }
            double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            state.counters["round" + std::to_string(round) + "_s"] = seconds;
            state.counters["round" + std::to_string(round) + "_entries"] =
                static_cast<double>(fs::file_size(folder / "9.FLU.dat2") - 100) / 13;
            if (round == 1)
                firstRound = seconds;
            if (round == rounds)
                state.counters["last_to_first"] = seconds / firstRound;
        }
        table.Clear();
    }
    fs::remove_all(folder);
}

} // namespace

BENCHMARK(BM_MemoRewriteRounds)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

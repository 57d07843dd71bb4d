// links: pursuivo_datalayer
// The opening of the lists file as the engine opens it (writable, with the member store beside
// it), for 20, 100 and 1,000 lists that each hold a custom field (so a companion file each): with
// the ids 1 to N in order, and with lists 4 and 6 deleted and packed away, which leaves room for
// another id around list 5 and so makes the opening look at the files of the folder.
#include "datalayer/CMailingList.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

using namespace DataLayer;
namespace fs = std::filesystem;

namespace {

struct ScratchLists {
    fs::path folder;
    fs::path path;

    ScratchLists(int count, bool roomAroundFive)
    {
        std::string pattern = (fs::temp_directory_path() / "pursuivo-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        setenv("PURSUIVO_DATA_DIR", folder.c_str(), 1);
        path = folder / "LISTS.CST";
        CMailingLists lists(path, false, nullptr, nullptr);
        for (int id = 1; id <= count; ++id) {
            CMailingList list = lists.GetAt(lists.Append(true));
            list.SetName("List " + std::to_string(id));
            CCustomFields fields = list.GetCustomFields();
            fields.GetAt(fields.Append(true)).SetName("Company");
        }
        if (roomAroundFive) {
            lists.GetAt(3).Delete({});
            lists.GetAt(5).Delete({});
            lists.Pack();
        }
    }
    ~ScratchLists()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

const ScratchLists& Lists(int count, bool roomAroundFive)
{
    static std::map<std::pair<int, bool>, ScratchLists> made;
    auto found = made.find({count, roomAroundFive});
    if (found == made.end())
        found = made.try_emplace({count, roomAroundFive}, count, roomAroundFive).first;
    return found->second;
}

void BM_OpenLists(benchmark::State& state)
{
    const ScratchLists& scratch = Lists(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        CMailingLists lists(scratch.path, false, nullptr, nullptr);
        benchmark::DoNotOptimize(lists.GetCount());
    }
}
BENCHMARK(BM_OpenLists)
    ->ArgNames({"lists", "roomAroundFive"})
    ->ArgsProduct({{20, 100, 1000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

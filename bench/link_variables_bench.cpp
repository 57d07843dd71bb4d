// links: pursuivo_clicktracking
// Setting the link variables of one composition with 200 tracked links, 10,000 compositions:
// through the engine's hook, which keeps the parsed "LinkTracker.dat" while its inode, size and
// modification time stay the same, against reading and parsing the file on every call.
#include "clicktracking/LinkTrackingVariables.h"
#include "clicktracking/TrackingAddress.h"

#include "datalayer/MergeVariables.h"
#include "engine/LinkTrackingVariables.h"
#include "utility/settings/Settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kLinkCount = 200;
constexpr int kCompositions = 10000;

struct LinkFile {
    fs::path folder;

    LinkFile()
    {
        std::string pattern = (fs::temp_directory_path() / "pursuivo-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        setenv("PURSUIVO_DATA_DIR", folder.c_str(), 1);
        SetSettingString("https://clicks.example.com/track.php",
                         LinkTracker::kServiceAddressSetting);
        LinkTracker::CLinkCollection links;
        for (int index = 0; index < kLinkCount; ++index) {
            std::string number = std::to_string(index);
            LinkTracker::CLink link("link " + number, "https://shop.example.com/item/" + number,
                                    index, index * 3);
            link.SetRemoteId("r" + number);
            links.AddLink(link);
        }
        links.Save(GetLinkTrackerFilePath());
        LinkTracker::InstallLinkTracking();
    }
    ~LinkFile() { fs::remove_all(folder); }
};

void Compose(benchmark::State& state, void (*setVariables)())
{
    static LinkFile file;
    for (auto _ : state) {
        ClearVariables();
        setVariables();
        benchmark::DoNotOptimize(GetVariables().size());
    }
    if (GetVariable("LINK: link 199") != "https://clicks.example.com/track.php?i=r199")
        state.SkipWithError("the link variables are not set");
}

void BM_CachedThroughTheHook(benchmark::State& state)
{
    Compose(state, &::SetLinkTrackingVariables);
}

void BM_ParsedEachTime(benchmark::State& state)
{
    Compose(state, &LinkTracker::SetLinkTrackingVariables);
}

} // namespace

BENCHMARK(BM_CachedThroughTheHook)->Iterations(kCompositions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParsedEachTime)->Iterations(kCompositions)->Unit(benchmark::kMicrosecond);

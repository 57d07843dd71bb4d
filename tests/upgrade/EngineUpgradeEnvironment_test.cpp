// The upgrade over the running application's stores: the engine put together as at start-up, the
// lists and jobs.db3 of the test's own data folder.
#include "upgrade/EngineUpgradeEnvironment.h"

#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "enginethreads/EngineAssembly.h"
#include "jobdaemon/JobMapperSchema.h"
#include "sqlite3x/SqliteDatabase.h"
#include "support/TestSupport.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Upgrade;
namespace fs = std::filesystem;

namespace {

class Recorder final : public ProgressHandler {
public:
    void Begin() override { events.push_back("Begin"); }
    void Step() override { events.push_back("Step"); }
    void End() override { events.push_back("End"); }
    void AddNote(const std::string& note) override { events.push_back("note " + note); }

    std::vector<std::string> events;
};

bool JobsDatabaseCurrent()
{
    SqliteDatabase jobs(testsupport::DataFolder() / "jobs.db3");
    return JobDaemon::JobMapperSchema(jobs.GetConnection()).IsCurrent();
}

// A live list and a deleted one, written before any store of the registry exists, and the jobs
// database of an older release: the upgrade is then needed with no conversion step to run. A
// folder without lists is new and starts at the current number.
TEST(EngineUpgradeEnvironmentTest,
     MarksANewFolderCurrentMigratesTheJobsDatabaseAndOpensLiveListsOnly)
{
    const fs::path data = testsupport::DataFolder();
    InstallEngine(EngineRegistry::Instance());
    UpgradeEnvironment environment = MakeEngineUpgradeEnvironment();
    EXPECT_EQ(environment.dataFolder, data);
    MarkNewDataFolderCurrent();
    EXPECT_EQ(environment.readSchema(), 12) << "a new folder has nothing to convert";
    SetSettingInt(0, Settings::Schema::Version);
    {
        DataLayer::CMailingLists lists(data / "LISTS.CST", false, nullptr, nullptr);
        lists.Append(true);
        lists.GetAt(lists.Append(true)).Delete([] {});
    }
    {
        SqliteDatabase jobs(data / "jobs.db3");
        JobDaemon::JobMapperSchema(jobs.GetConnection()).Upgrade(10);
    }
    MarkNewDataFolderCurrent();
    EXPECT_EQ(environment.readSchema(), 0) << "a folder with lists keeps its number";
    SetSettingInt(12, Settings::Schema::Version);
    EXPECT_FALSE(IsUpToDate(environment));
    Recorder progress;
    EXPECT_TRUE(UpgradeSchema(environment, progress));

    EXPECT_EQ(progress.events, (std::vector<std::string>{"Begin", "Step", "Step", "End"}));
    EXPECT_TRUE(JobsDatabaseCurrent());
    EXPECT_TRUE(IsUpToDate(environment));
    DataLayer::CMailingLists& lists = EngineRegistry::Instance().GetMailingLists();
    EXPECT_GT(lists.GetAt(0).GetRules().GetCount(), 0) << "built-in rules ensured";
    EXPECT_EQ(lists.GetAt(1).GetRules().GetCount(), 0) << "a deleted list is left alone";
}

} // namespace

// The whole upgrade of a schema-0 data folder to the current schema, as the application runs it.
#include "OldDataFolder.h"
#include "ProgressRecorder.h"
#include "upgrade/EngineUpgradeEnvironment.h"

#include <gtest/gtest.h>

using namespace Upgrade;

using upgradetest::ProgressRecorder;

namespace {

bool HasErrorNote(const std::vector<std::string>& notes)
{
    for (const std::string& note : notes)
        if (note.find("class=\"error\"") != std::string::npos)
            return true;
    return false;
}

TEST(WholeUpgradeTest, ASchema0FolderReachesTheCurrentSchema)
{
    upgradetest::BuildSchema0Folder();
    UpgradeEnvironment environment = MakeEngineUpgradeEnvironment();
    ASSERT_EQ(environment.readSchema(), 0);
    ProgressRecorder progress;

    EXPECT_TRUE(UpgradeSchema(environment, progress));

    EXPECT_FALSE(HasErrorNote(progress.notes)) << progress.notes.back();
    upgradetest::CheckCurrentSchema();
    EXPECT_TRUE(IsUpToDate(environment));
}

} // namespace

// A schema-0 data folder with one file damaged as a failing disk or a copy cut short leaves it:
// the upgrade stops before it changes anything, its error note and the last error name the
// file, and the data folder stays byte for byte as it was, with no archive made beside it. Each
// run is a process of its own, as a start of the program is.
#include "FileDamage.h"
#include "OldDataFolder.h"
#include "ProgressRecorder.h"
#include "support/FolderTree.h"
#include "support/KilledChild.h"
#include "support/TestSupport.h"
#include "upgrade/EngineUpgradeEnvironment.h"
#include "upgrade/UpgradeDriver.h"
#include "utility/runtime/LastError.h"

#include <gtest/gtest.h>

#include <string>

using namespace Upgrade;
namespace fs = std::filesystem;

namespace {

fs::path DataFile(const std::string& name)
{
    return testsupport::DataFolder() / name;
}

class DamagedOldFolderTest : public testing::TestWithParam<upgradetest::FileDamage> {};

TEST_P(DamagedOldFolderTest, StopsTheUpgradeNamingTheFileAndChangesNothing)
{
    const fs::path file = DataFile(GetParam().file);
    for (const auto& entry : fs::directory_iterator(testsupport::DataFolder()))
        fs::remove_all(entry.path());
    ASSERT_EQ(testsupport::RunInChild([] {
                  upgradetest::BuildSchema0Folder();
                  return testing::Test::HasFailure() ? 1 : 0;
              }),
              0);
    ASSERT_TRUE(fs::exists(file));
    GetParam().damage(file);
    ASSERT_FALSE(HasFatalFailure());
    const testsupport::FolderTree before = testsupport::ReadDataFolderTree(DataFile(""));

    EXPECT_EQ(testsupport::RunInChild([&file] {
                  InstallEngine(EngineRegistry::Instance());
                  upgradetest::ProgressRecorder progress;
                  EXPECT_FALSE(UpgradeSchema(MakeEngineUpgradeEnvironment(), progress));
                  EXPECT_EQ(progress.steps, 0);
                  EXPECT_EQ(progress.notes.size(), 1u);
                  for (const std::string& note : progress.notes) {
                      EXPECT_NE(note.find("class=\"error\""), std::string::npos) << note;
                      EXPECT_NE(note.find(file.string()), std::string::npos) << note;
                  }
                  EXPECT_NE(GetLastErrorMessage().find(file.string()), std::string::npos)
                      << GetLastErrorMessage();
                  return testing::Test::HasFailure() ? 1 : 0;
              }),
              0);

    EXPECT_EQ(testsupport::FolderTreeChanges(before, testsupport::ReadDataFolderTree(DataFile(""))),
              "");
    EXPECT_FALSE(fs::exists(ArchiveFolderFor(testsupport::DataFolder(), 0)));
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedOldFolderTest, testing::ValuesIn(upgradetest::FileDamages()),
                         upgradetest::FileDamageName);

} // namespace

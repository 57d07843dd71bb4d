// A schema-0 data folder with one file damaged as a failing disk or a copy cut short leaves it:
// the upgrade stops before it changes anything, its error note and the last error name the
// file, and the data folder stays byte for byte as it was, with no archive made beside it. Each
// run is a process of its own, as a start of the program is.
#include "OldDataFolder.h"
#include "ProgressRecorder.h"
#include "datalayer/LittleEndian.h"
#include "support/FolderTree.h"
#include "support/KilledChild.h"
#include "support/TestSupport.h"
#include "upgrade/EngineUpgradeEnvironment.h"
#include "upgrade/UpgradeDriver.h"
#include "utility/runtime/LastError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Upgrade;
namespace fs = std::filesystem;

namespace {

fs::path DataFile(const std::string& name)
{
    return testsupport::DataFolder() / name;
}

void CutTo(const fs::path& file, std::uintmax_t length)
{
    ASSERT_GT(fs::file_size(file), length);
    fs::resize_file(file, length);
}

// The record length of a table file of the 100-byte header and `records` records.
std::uintmax_t RecordLength(const fs::path& file, int records)
{
    return (fs::file_size(file) - 100) / static_cast<std::uintmax_t>(records);
}

// The header's length field (after "STABLE") set to `length`.
void SetHeaderLength(const fs::path& file, std::int32_t length)
{
    std::string bytes = testsupport::ReadFileBytes(file);
    DataLayer::StoreInt32(bytes.data() + 6, length);
    testsupport::WriteFileBytes(file, bytes);
}

struct DamageCase {
    const char* name;
    const char* file; // in the data folder; its first list's tables are "1.*"
    std::function<void(const fs::path&)> damage;
};

class DamagedOldFolderTest : public testing::TestWithParam<DamageCase> {};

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

    EXPECT_EQ(testsupport::FolderTreeChanges(before,
                                             testsupport::ReadDataFolderTree(DataFile(""))),
              "");
    EXPECT_FALSE(fs::exists(ArchiveFolderFor(testsupport::DataFolder(), 0)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedOldFolderTest,
    testing::Values(
        DamageCase{"ListsCutHalfWayIntoARecord", "LISTS.CST",
                   [](const fs::path& file) {
                       const std::uintmax_t record = RecordLength(file, 2);
                       CutTo(file, 100 + record + record / 2);
                   }},
        DamageCase{"ListsCutInsideTheHeader", "LISTS.CST",
                   [](const fs::path& file) { CutTo(file, 50); }},
        DamageCase{"ListsHeaderReachingPastTheEnd", "LISTS.CST",
                   [](const fs::path& file) {
                       SetHeaderLength(file,
                                       static_cast<std::int32_t>(fs::file_size(file) + 100));
                   }},
        DamageCase{"MembersTableCut", "1.MBR",
                   [](const fs::path& file) {
                       CutTo(file, 100 + RecordLength(file, 1) / 2);
                   }},
        DamageCase{"DatabaseOfGarbageBytes", "members.db3",
                   [](const fs::path& file) {
                       testsupport::WriteFileBytes(file, std::string(4096, '\x5a'));
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

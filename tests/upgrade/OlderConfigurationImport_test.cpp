// The import of an older version's data folder in scratch trees laid out as the maker's folder.
#include "upgrade/OlderConfigurationImport.h"

#include "FileDamage.h"
#include "OldTableWriter.h"
#include "datalayer/CMailingList.h"
#include "support/FolderTree.h"
#include "support/TestSupport.h"
#include "upgrade/CMember.h"

#include <gtest/gtest.h>

#include <string>

using namespace Upgrade;
namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

struct Tree {
    fs::path maker = testsupport::MakeScratchFolder("import") / "Quellan";
    fs::path data = maker / "Pursuivo" / "4";
    fs::path older = maker / "Pursuivex" / "3";

    Tree()
    {
        fs::create_directories(data / "Locks");
        WriteFileBytes(data / "Locks" / "mine.lock", "ours");
        WriteFileBytes(data / "pursuivo.log", "log");
        fs::create_directories(older / "Locks");
        WriteFileBytes(older / "Locks" / "old.lock", "theirs");
        WriteFileBytes(older / "Zoba.cfg", "[Schema]\n");
        WriteFileBytes(older / "LISTS.CST", "lists");
        fs::create_directories(older / "Mail" / "Inbox");
        WriteFileBytes(older / "Mail" / "Inbox" / "UIDL.DAT", "uids");
    }
};

TEST(OlderConfigurationImportTest, FindsOnlyAFolderHoldingAConfiguration)
{
    Tree tree;
    EXPECT_EQ(GetOlderConfigurationFolders(tree.data), std::vector<fs::path>{tree.older});
    EXPECT_EQ(FindOlderConfiguration(tree.data), tree.older);
    fs::path file = tree.maker / "file";
    WriteFileBytes(file, "x");
    fs::path halfOlder = tree.maker / "half";
    fs::create_directories(halfOlder);
    WriteFileBytes(halfOlder / "Zoba.cfg", "");
    for (const fs::path& invalid : {fs::path(), tree.maker / "missing", file, halfOlder, tree.data})
        EXPECT_FALSE(IsOlderConfigurationFolder(invalid)) << invalid;
    fs::remove(tree.older / "LISTS.CST");
    EXPECT_TRUE(FindOlderConfiguration(tree.data).empty());
}

TEST(OlderConfigurationImportTest, CopiesTheOlderFolderInAndKeepsTheRunningProgramsLocks)
{
    Tree tree;
    ImportOlderConfiguration(tree.older, tree.data);

    EXPECT_TRUE(IsOlderConfigurationFolder(tree.data));
    EXPECT_EQ(ReadFileBytes(tree.data / "Mail" / "Inbox" / "UIDL.DAT"), "uids");
    EXPECT_EQ(ReadFileBytes(tree.data / "Locks" / "mine.lock"), "ours");
    EXPECT_FALSE(fs::exists(tree.data / "Locks" / "old.lock"));
    EXPECT_TRUE(fs::exists(tree.older / "LISTS.CST")) << "the older folder stays as it was";
    fs::path staging = tree.data;
    EXPECT_FALSE(fs::exists(staging += ".import"));
}

TEST(OlderConfigurationImportTest, NeverReplacesACompleteFolderAndAFailedCopyChangesNothing)
{
    Tree complete;
    WriteFileBytes(complete.data / "Zoba.cfg", "current");
    WriteFileBytes(complete.data / "LISTS.CST", "current lists");
    EXPECT_THROW(ImportOlderConfiguration(complete.older, complete.data), std::runtime_error);
    EXPECT_EQ(ReadFileBytes(complete.data / "LISTS.CST"), "current lists");

    Tree failing;
    EXPECT_ANY_THROW(ImportOlderConfiguration(failing.maker / "gone", failing.data));
    EXPECT_EQ(ReadFileBytes(failing.data / "pursuivo.log"), "log");
    EXPECT_FALSE(fs::exists(failing.data / "Zoba.cfg"));
}

// The older folder as an older release left it: two lists with their member store, an old
// member table of one member.
void WriteSoundOlderData(const fs::path& older)
{
    fs::remove(older / "LISTS.CST"); // the tree's stand-in, which no table reads
    {
        DataLayer::CMailingLists lists(older / "LISTS.CST", false, nullptr, nullptr);
        lists.Append(true);
        lists.Append(true);
    }
    upgradetest::WriteOldTable(
        older / "1.MBR", Upgrade::CMember::GetColumnDescriptors(), 4096, 1,
        [](DataLayer::CSTable& table, int) { table.SetField(1, "anna@example.org"); });
}

TEST(OlderConfigurationImportTest, ASoundOlderFolderPassesTheCheckAndIsImported)
{
    Tree tree;
    WriteSoundOlderData(tree.older);
    ImportReadableOlderConfiguration(tree.older, tree.data);
    EXPECT_TRUE(IsOlderConfigurationFolder(tree.data));
    EXPECT_EQ(ReadFileBytes(tree.data / "1.MBR"), ReadFileBytes(tree.older / "1.MBR"));
}

class DamagedOlderFolderImportTest : public testing::TestWithParam<upgradetest::FileDamage> {};

// What the start-up asks before it offers the import: the data folder holds no configuration,
// and an older folder beside it does.
TEST_P(DamagedOlderFolderImportTest, IsRefusedNamingTheFileAndOfferedAgainAtTheNextStart)
{
    Tree tree;
    WriteSoundOlderData(tree.older);
    const fs::path file = tree.older / GetParam().file;
    ASSERT_TRUE(fs::exists(file));
    GetParam().damage(file);
    ASSERT_FALSE(HasFatalFailure());
    const testsupport::FolderTree before = testsupport::ReadDataFolderTree(tree.data);

    try {
        ImportReadableOlderConfiguration(tree.older, tree.data);
        ADD_FAILURE() << "imported";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("\"" + file.string() + "\""), std::string::npos)
            << error.what();
    }

    EXPECT_EQ(testsupport::FolderTreeChanges(before, testsupport::ReadDataFolderTree(tree.data)),
              "");
    fs::path staging = tree.data;
    EXPECT_FALSE(fs::exists(staging += ".import"));
    EXPECT_FALSE(IsOlderConfigurationFolder(tree.data));
    EXPECT_EQ(FindOlderConfiguration(tree.data), tree.older);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedOlderFolderImportTest,
                         testing::ValuesIn(upgradetest::FileDamages()),
                         upgradetest::FileDamageName);

} // namespace

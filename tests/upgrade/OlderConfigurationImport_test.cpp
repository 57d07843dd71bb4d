// The import of an older version's data folder in scratch trees laid out as the maker's folder.
#include "upgrade/OlderConfigurationImport.h"

#include "FileDamage.h"
#include "OldTableWriter.h"
#include "datalayer/CMailingList.h"
#include "importexport/backup/DataArchiveBuilders.h"
#include "importexport/backup/DataFolderSwap.h"
#include "support/FolderTree.h"
#include "support/KilledChild.h"
#include "support/TestSupport.h"
#include "upgrade/CMember.h"
#include "utility/runtime/LastError.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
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
    WriteSoundOlderData(tree.older);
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

TEST(OlderConfigurationImportTest, ASoundOlderFolderPassesTheCheckAndIsImported)
{
    Tree tree;
    WriteSoundOlderData(tree.older);
    ImportOlderConfiguration(tree.older, tree.data);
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
        ImportOlderConfiguration(tree.older, tree.data);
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

// What earlier starts of the program left in a data folder that holds no configuration.
void WriteEarlierStart(const fs::path& data)
{
    WriteFileBytes(data / "Zoba.cfg", "[Execution]\nConfigured=1\n");
    WriteFileBytes(data / "members.db3", "the empty store of an earlier start");
    WriteFileBytes(data / "incoming.db3", "the accounts of an earlier start");
}

// The data folder's siblings: what an import or its swap left beside it.
std::vector<std::string> FoldersBeside(const fs::path& data)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data.parent_path()))
        if (entry.path().filename().string().starts_with(data.filename().string() + "."))
            names.push_back(entry.path().filename().string());
    return names;
}

enum class UpgradeEnd { Completes, Fails, IsKilled };

// The program's stores and the upgrade of the moved-in copy: the upgrade writes into the data
// folder (a hot journal, notes, a half-converted table) before it ends as asked.
class UpgradingStores : public IDataArchiveRestoreView {
public:
    UpgradingStores(fs::path data, UpgradeEnd end) : data_(std::move(data)), end_(end) {}
    void ShowStep(const std::string&) override {}
    void EndStep() override {}
    void ReleaseDataFolder() override {}
    void ReloadDataFolder() override { reopenedOn = ReadFileBytes(data_ / "Zoba.cfg"); }
    void UpgradeRestoredData() override
    {
        WriteFileBytes(data_ / "members.db3-journal", "the journal of the imported store");
        WriteFileBytes(data_ / "MigrationNotes.htm", "notes of the upgrade");
        WriteFileBytes(data_ / "LISTS.CST", "half converted");
        if (end_ == UpgradeEnd::IsKilled)
            raise(SIGKILL);
        if (end_ == UpgradeEnd::Fails)
            throw std::runtime_error("The upgrade step for schema 11 did not complete.");
    }
    std::string reopenedOn; // the configuration the stores last opened on

private:
    fs::path data_;
    UpgradeEnd end_;
};

// The import stands or falls with the upgrade of what it brings: when the upgrade fails, the data
// folder is as it was (nothing the upgrade wrote stays), the stores reopen on it, and the older
// folder is offered again.
TEST(OlderConfigurationImportTest, IsKeptOnlyWhenItsDataIsUpgraded)
{
    for (UpgradeEnd end : {UpgradeEnd::Fails, UpgradeEnd::Completes}) {
        const bool fails = end == UpgradeEnd::Fails;
        SCOPED_TRACE(fails ? "the upgrade fails" : "the upgrade completes");
        Tree tree;
        WriteSoundOlderData(tree.older);
        WriteEarlierStart(tree.data);
        const testsupport::FolderTree before = testsupport::ReadDataFolderTree(tree.data);
        const testsupport::FolderTree older = testsupport::ReadDataFolderTree(tree.older);
        UpgradingStores stores(tree.data, end);
        {
            StagedOlderConfiguration staged(tree.older, tree.data);
            EXPECT_EQ(staged.MoveIn(stores), !fails);
        }
        WaitForReplacedDataRemoval();
        EXPECT_EQ(FoldersBeside(tree.data), std::vector<std::string>());
        EXPECT_EQ(testsupport::FolderTreeChanges(older, testsupport::ReadDataFolderTree(tree.older)),
                  "");
        if (fails) {
            EXPECT_EQ(GetLastErrorMessage(), "The upgrade step for schema 11 did not complete.");
            EXPECT_EQ(testsupport::FolderTreeChanges(
                          before, testsupport::ReadDataFolderTree(tree.data)),
                      "");
            EXPECT_EQ(stores.reopenedOn, ReadFileBytes(tree.data / "Zoba.cfg"));
            EXPECT_EQ(FindOlderConfiguration(tree.data), tree.older);
            EXPECT_FALSE(IsOlderConfigurationFolder(tree.data));
        } else {
            EXPECT_EQ(ReadFileBytes(tree.data / "LISTS.CST"), "half converted");
            EXPECT_EQ(ReadFileBytes(tree.data / "1.MBR"), ReadFileBytes(tree.older / "1.MBR"));
            EXPECT_FALSE(fs::exists(tree.data / "incoming.db3")) << "the data folder was replaced";
            EXPECT_EQ(stores.reopenedOn, "[Schema]\n");
        }
    }
}

// Killed while the upgrade of the moved-in copy runs, the import leaves what the next start's
// recovery turns back into the data folder as it was; the import can then be made again.
TEST(OlderConfigurationImportTest, AnImportKilledDuringItsUpgradeIsUndoneByTheNextStart)
{
    Tree tree;
    WriteSoundOlderData(tree.older);
    WriteEarlierStart(tree.data);
    const testsupport::FolderTree before = testsupport::ReadDataFolderTree(tree.data);

    const std::string ended = testsupport::RunAndKill(
        [&] {
            StagedOlderConfiguration staged(tree.older, tree.data);
            UpgradingStores stores(tree.data, UpgradeEnd::IsKilled);
            staged.MoveIn(stores);
        },
        std::chrono::minutes(1));
    ASSERT_EQ(ended, "");
    ASSERT_TRUE(fs::exists(tree.data / "members.db3-journal")) << "killed inside the upgrade";

    RecoverInterruptedRestore(tree.data);
    WaitForReplacedDataRemoval();
    EXPECT_EQ(testsupport::FolderTreeChanges(before, testsupport::ReadDataFolderTree(tree.data)),
              "");
    EXPECT_EQ(FindOlderConfiguration(tree.data), tree.older);
    ImportOlderConfiguration(tree.older, tree.data);
    EXPECT_TRUE(IsOlderConfigurationFolder(tree.data));
    WaitForReplacedDataRemoval();
    EXPECT_EQ(FoldersBeside(tree.data), std::vector<std::string>());
}

} // namespace

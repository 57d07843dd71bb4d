// The import of an older version's data folder in scratch trees laid out as the maker's folder.
#include "upgrade/OlderConfigurationImport.h"

#include "support/TestSupport.h"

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

} // namespace

// The check of a table file's length against its header and layout, on files written byte by
// byte: what a sound file of any format holds passes, a file cut short is named, and a file the
// table's own open puts right first (or cannot know the layout of) is left to that open.
#include "datalayer/TableFileCheck.h"

#include "datalayer/LittleEndian.h"
#include "datalayer/TableFileHeader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace DataLayer;

namespace {

constexpr int oldVersion = 512;

// Records of 11 bytes at the old version (the deleted flag and a text of 9), 15 at the current
// (a memo block number more).
const ColumnDescriptor columns[] = {
    {columnText, 9, oldVersion, ""},
    {columnMemo, 1, currentTableVersion, ""}, // a size of 0 would end the array
    {0, 0, 0, ""},
};

std::string Records(int count, int length)
{
    return std::string(static_cast<std::size_t>(count * length), ' ');
}

std::string VersionFile(int version)
{
    char bytes[4];
    StoreInt32(bytes, version);
    return std::string(bytes, 4);
}

struct CheckCase {
    const char* name;
    std::string table;       // the file's bytes
    std::string versionFile; // "<table>.ver", written when not empty
    bool packJournal;
    bool damaged;
};

class TableFileCheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(TableFileCheckTest, NamesOnlyAFileThatCannotBeReadAsWholeRecords)
{
    const fs::path table = testsupport::MakeScratchFolder("check") / "1.FLU";
    testsupport::WriteFileBytes(table, GetParam().table);
    if (!GetParam().versionFile.empty())
        testsupport::WriteFileBytes(table.string() + ".ver", GetParam().versionFile);
    if (GetParam().packJournal)
        testsupport::WriteFileBytes(table.string() + ".pack", "journal");

    const std::string damage = FindTableFileDamage(table, columns);

    if (GetParam().damaged)
        EXPECT_NE(damage.find("\"" + table.string() + "\""), std::string::npos) << damage;
    else
        EXPECT_EQ(damage, "");
    EXPECT_EQ(testsupport::ReadFileBytes(table), GetParam().table);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableFileCheckTest,
    testing::Values(
        CheckCase{"Empty", "", "", false, false},
        CheckCase{"HeaderOnly", TableHeaderBytes(currentTableVersion), "", false, false},
        CheckCase{"CurrentRecords", TableHeaderBytes(currentTableVersion) + Records(3, 15), "",
                  false, false},
        CheckCase{"OldRecords", TableHeaderBytes(oldVersion) + Records(3, 11), "", false, false},
        CheckCase{"HeaderlessOldRecords", Records(3, 11), VersionFile(oldVersion), false, false},
        CheckCase{"CutInARecord", TableHeaderBytes(currentTableVersion) + Records(3, 15) + "x", "",
                  false, true},
        CheckCase{"OldRecordsUnderTheCurrentVersion",
                  TableHeaderBytes(currentTableVersion) + Records(3, 11), "", false, true},
        CheckCase{"CutInTheHeader", TableHeaderBytes(currentTableVersion).substr(0, 40), "", false,
                  true},
        CheckCase{"HeaderlessCutInARecord", Records(3, 11) + "x", VersionFile(oldVersion), false,
                  true},
        CheckCase{"ShortVersionFile", Records(3, 11), "ab", false, true},
        CheckCase{"LaterVersion", TableHeaderBytes(currentTableVersion + 1) + "x", "", false,
                  false},
        CheckCase{"InterruptedPack", TableHeaderBytes(currentTableVersion) + Records(3, 15) + "x",
                  "", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableFileCheckMissingFile, IsNotDamagedAndStaysMissing)
{
    const fs::path table = testsupport::MakeScratchFolder("check") / "LISTS.CST";
    EXPECT_EQ(FindTableFileDamage(table, columns), "");
    EXPECT_FALSE(fs::exists(table));
}

} // namespace

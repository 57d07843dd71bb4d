/*
 * Opens tables that older versions wrote through CSTable, then checks the bytes the open leaves on
 * disk and the values the fields read back. The old tables come from hex fixtures, from tables
 * made on the spot whose header is set back, or from bytes put together in a test. Where the
 * columns differ, the open builds a copy under ".new" that replaces the table and its ".dat1" and
 * ".dat2" companions; where they are the same, only the header changes; a file without a header is
 * given one first. Other tests block a step and check that the original bytes survive until a
 * later open, with the obstacle gone, completes the work. Byte offsets rest on a 100-byte header
 * with the version as a little-endian number at byte 10, followed by fixed-length records that
 * start with a one-byte flag.
 */
#include "datalayer/CSTable.h"

#include "HexFixture.h"
#include "datalayer/ColumnDescriptor.h"
#include "datalayer/TableFileHeader.h"
#include "support/TestSupport.h"
#include "utility/runtime/LastError.h"
#include "utility/log/LogFile.h"
#include "utility/process/WaitPump.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

using namespace DataLayer;
using datalayertest::HexFixture;
using datalayertest::ToHex;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// The current layout of the old-v1792*.hex fixtures: "code" was inserted before "id", and
// "level" and "serial" were appended, all in 16512; the file of 1792 has name, id and notes.
const ColumnDescriptor currentColumns[] = {
    {columnText, 5, 512, ""},
    {columnText, 3, 16512, "new"},
    {columnCounter, 4, 1792, ""},
    {columnMemo, 4, 512, ""},
    {columnText, 2, 16512, "7"},
    {columnCounter, 4, 16512, ""},
    {0, 0, 0, ""},
};
// Field numbers count from 1 and must follow the order of currentColumns. They hold only once a
// table has that layout: a table still in the 1792 layout has id at 2 and notes at 3, so tests on
// such a table use plain numbers.
enum Column { name = 1, code, id, notes, level, serial };

// The layout of version 1792 itself.
const ColumnDescriptor columns1792[] = {{columnText, 5, 512, ""},
                                        {columnCounter, 4, 1792, ""},
                                        {columnMemo, 4, 512, ""},
                                        {0, 0, 0, ""}};

// The suffix goes behind the full file name and replaces no extension: "7.RUL" gives "7.RUL.dat1".
fs::path Suffixed(const fs::path& path, const std::string& suffix)
{
    return path.string() + suffix;
}

// A log file that does not exist yet counts as an empty log, so a failing check prints an empty
// text instead of stumbling over the read.
std::string LogText()
{
    return fs::exists(GetLogFilePath()) ? ReadFileBytes(GetLogFilePath()) : "";
}

// The three files belong together: the table's memo column refers to texts in ".dat1", and ".dat2"
// lists the free blocks of that same ".dat1". A case that swaps one of them must keep the others
// in step.
void InstallOldTable(const fs::path& table)
{
    WriteFileBytes(table, HexFixture("old-v1792.hex"));
    WriteFileBytes(Suffixed(table, ".dat1"), HexFixture("old-v1792-memo.hex"));
    WriteFileBytes(Suffixed(table, ".dat2"), HexFixture("old-v1792-free.hex"));
}

// The name serves three times: as the scratch folder, in failure output and as the suffix of the
// test's name. GoogleTest therefore needs it unique and made of letters, digits and underscores.
struct UpgradeCase {
    const char* name;
    std::function<void(const fs::path&)> install;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const UpgradeCase& upgradeCase, std::ostream* out)
{
    *out << upgradeCase.name;
}

// Whatever state a case installs, the one test body expects the same final files, so a new
// starting state needs only a new entry in upgradeCases.
class UpgradeToCurrent : public testing::TestWithParam<UpgradeCase> {};

const UpgradeCase upgradeCases[] = {
    {"headed_1792", InstallOldTable},
    {"headerless_with_ver_file",
     [](const fs::path& table) {
         InstallOldTable(table);
         // Overwrites the headed table with its bare records; the companions from InstallOldTable
         // stay, and the version now stands in the ".ver" file beside it.
         WriteFileBytes(table, HexFixture("old-v1792-records.hex"));
         WriteFileBytes(Suffixed(table, ".ver"), HexFixture("old-v1792-ver.hex"));
     }},
    {"leftover_unfinished_copy",
     [](const fs::path& table) {
         InstallOldTable(table);
         // Neither file is a usable copy. The upgrade has to discard both and start again from the
         // table, which is still complete.
         WriteFileBytes(Suffixed(table, ".new"), "STABLE half a copy");
         WriteFileBytes(Suffixed(table, ".new.dat1"), "junk");
     }},
    {"interrupted_replacement", // the companions were renamed, the table was not
     [](const fs::path& table) {
         // The table is old while its memo file is already the upgraded one, so rebuilding from
         // this pair would look up old memo references in a new file. The finished ".new" has to
         // be put in place instead.
         WriteFileBytes(table, HexFixture("old-v1792.hex"));
         WriteFileBytes(Suffixed(table, ".dat1"), HexFixture("old-v1792-upgraded-memo.hex"));
         WriteFileBytes(Suffixed(table, ".dat2"), "");
         std::string finished = HexFixture("old-v1792-upgraded.hex");
         // The replacement text has exactly the 12 characters it overwrites, so the header keeps
         // its length and the records stay at byte 100. The test still expects the unaltered
         // fixture at the end.
         finished.replace(14, 12, "Pursuivo.New");
         WriteFileBytes(Suffixed(table, ".new"), finished);
     }},
};

TEST_P(UpgradeToCurrent, RebuildsByDescriptorAndKeepsEveryRecord)
{
    fs::path table = testsupport::MakeScratchFolder(GetParam().name) / "7.RUL";
    GetParam().install(table);

    CSTable upgraded;
    // The third argument is the read-only flag. It has to be false here, since an open for reading
    // leaves an old table as it is.
    ASSERT_TRUE(upgraded.Open(table, currentColumns, false, true));
    EXPECT_EQ(ToHex(ReadFileBytes(table)), ToHex(HexFixture("old-v1792-upgraded.hex")));
    EXPECT_EQ(ToHex(ReadFileBytes(Suffixed(table, ".dat1"))),
              ToHex(HexFixture("old-v1792-upgraded-memo.hex")));
    // A ".new" file left behind would be taken up by the next open, and a stale ".ver" would
    // describe a table that now has its own header.
    for (const char* leftover : {".new", ".new.dat1", ".new.dat2", ".ver"})
        EXPECT_FALSE(fs::exists(Suffixed(table, leftover))) << leftover;

    // Deleted records count too: the one in the middle is carried over with its mark, so the
    // record numbers stay the same as in the old table.
    ASSERT_EQ(upgraded.GetRecordCount(), 3);
    upgraded.GoTo(0);
    EXPECT_EQ(upgraded.GetField(name), "ann");
    // The old file has no such column, so the value comes from the descriptor's default, as does
    // the "7" of level below.
    EXPECT_EQ(upgraded.GetField(code), "new");
    EXPECT_EQ(upgraded.GetField(id), "5");
    EXPECT_EQ(upgraded.GetField(notes), "alpha");
    EXPECT_EQ(upgraded.GetField(level), "7");
    EXPECT_EQ(upgraded.GetField(serial), "0");
    upgraded.GoTo(1);
    EXPECT_TRUE(upgraded.IsDeleted());
    upgraded.GoTo(2);
    EXPECT_EQ(upgraded.GetField(id), "7");
    EXPECT_EQ(upgraded.GetField(notes), "gamma");
    // The new counter column is numbered during the copy. The live records get 0 and 1, so the
    // deleted one between them uses up no number.
    EXPECT_EQ(upgraded.GetField(serial), "1");

    // The old free-block list described the old memo file; a new text must not land on "alpha".
    upgraded.AppendRecord();
    // The new text goes to the end of the memo file. Had the old free list survived, it could have
    // offered a block that "alpha" now occupies.
    upgraded.SetField(notes, "zz");
    upgraded.GoTo(0);
    EXPECT_EQ(upgraded.GetField(notes), "alpha");
    upgraded.Close();
    std::string memo = ReadFileBytes(Suffixed(table, ".dat1"));
    // Must stop the test when it fails, because substr(26) throws on a shorter string. The 26
    // bytes in front are the blocks of "alpha" and "gamma", 8 + 5 bytes each; the new block adds 8
    // + 2, which makes 36.
    ASSERT_EQ(memo.size(), 36u);
    EXPECT_EQ(ToHex(memo.substr(26)), "02 00 00 00 02 00 00 00 7A 7A");
}

INSTANTIATE_TEST_SUITE_P(DataLayer, UpgradeToCurrent, testing::ValuesIn(upgradeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableUpgrade, TheCopyRunsTheMessagePumpAfterEveryColumn)
{
    fs::path table = testsupport::MakeScratchFolder("pump") / "7.RUL";
    InstallOldTable(table);
    int pumped = 0;
    SetWaitPump([&] { ++pumped; });
    CSTable upgraded;
    // The result is kept and checked only after the pump is reset. ASSERT_TRUE leaves the function
    // on failure, and the installed pump would then still refer to the local counter.
    bool opened = upgraded.Open(table, currentColumns, false, true);
    SetWaitPump(nullptr);
    ASSERT_TRUE(opened);
    // The copy walks the columns the old file has, not the six of the new layout, and skips the
    // deleted record.
    EXPECT_EQ(pumped, 2 * 3) << "name, id and notes of the two live records";
}

TEST(TableUpgrade, LegacyTextsMoveAsUtf8WhereTheyFitAndAsTheirBytesWhereNot)
{
    fs::path table = testsupport::MakeScratchFolder("legacy") / "7.RUL";
    InstallOldTable(table);
    std::string bytes = ReadFileBytes(table);
    // Byte 101 is the name of record 0, behind the 100-byte header and the record's flag. An old
    // record takes 1 + 6 + 4 + 4 = 15 bytes, so the name of record 2 starts at 101 + 30 = 131.
    // Both replacements keep the length, terminator included.
    bytes.replace(101, 6, datalayertest::ParseHex("C4 D6 DC E4 F6 00")); // ÄÖÜäö in Windows-1252
    bytes.replace(131, 3, datalayertest::ParseHex("E7 79 00"));          // çy
    WriteFileBytes(table, bytes);

    CSTable upgraded;
    ASSERT_TRUE(upgraded.Open(table, currentColumns, false, true));
    upgraded.GoTo(0);
    // The value reads as UTF-8 although the column still holds the legacy bytes: conversion on
    // reading does not depend on how the text is stored.
    EXPECT_EQ(ToHex(upgraded.GetField(name)), ToHex("\u00C4\u00D6\u00DC\u00E4\u00F6"))
        << "ten bytes in UTF-8 do not fit five: the legacy bytes stay";
    upgraded.GoTo(2);
    EXPECT_EQ(ToHex(upgraded.GetField(name)), ToHex("\u00E7y"));
    upgraded.Close();
    std::string stored = ReadFileBytes(table);
    // The flag, then name, code, id, notes, level and serial; a text column takes one byte more
    // than its width for the terminator. That makes 26, so the name of record 2 now starts at 101
    // + 52 = 153.
    int recordLength = 1 + 6 + 4 + 4 + 4 + 3 + 4;
    EXPECT_EQ(ToHex(stored.substr(101, 6)), "C4 D6 DC E4 F6 00");
    // Two characters become three bytes in UTF-8, which fits the five of the column, so this text
    // is stored converted.
    EXPECT_EQ(ToHex(stored.substr(101 + 2 * recordLength, 4)), "C3 A7 79 00");
}

TEST(TableUpgrade, SameColumnsOnlyChangeTheHeader)
{
    const ColumnDescriptor columns[] = {{columnText, 5, 512, ""},
                                        {columnCounter, 4, 1792, ""},
                                        {columnMemo, 4, 512, ""},
                                        {0, 0, 0, ""}};
    fs::path table = testsupport::MakeScratchFolder("same") / "LISTS.CST";
    {
        CSTable current;
        ASSERT_TRUE(current.Open(table, columns, false, true));
        current.AppendRecord();
        current.SetField(1, "one");
        current.SetField(3, "text");
        current.AppendRecord();
        current.MarkDeleted();
    }
    std::string written = ReadFileBytes(table);
    std::string older = written;
    // Byte 10 is the low byte of the version: 7F 40 reads as 0x407F, one step before the layout
    // changes of 16512.
    older[10] = '\x7F'; // 16511
    WriteFileBytes(table, older);

    CSTable reopened;
    ASSERT_TRUE(reopened.Open(table, columns, false, true));
    // Equality with the bytes first written shows that the version went back to the current one
    // and that no record was touched, the deleted one included.
    EXPECT_EQ(ReadFileBytes(table), written);
    EXPECT_FALSE(fs::exists(Suffixed(table, ".new")));
    // An open leaves the table on its first record, so no GoTo is needed; "text" was set there,
    // before the second record was appended.
    EXPECT_EQ(reopened.GetField(3), "text");
}

// The ids of live records are copied; a deleted last record must not leave the upgraded table
// numbering its next record below them.
TEST(TableUpgrade, AppendsAfterTheUpgradeTakeNewIdsWhenTheLastRecordWasDeleted)
{
    fs::path table = testsupport::MakeScratchFolder("deleted-last") / "8.RUL";
    {
        CSTable old;
        ASSERT_TRUE(old.Open(table, columns1792, false, true));
        for (const char* id : {"5", "6", "7"}) {
            old.AppendRecord();
            old.SetField(2, id);
        }
        old.MarkDeleted();
        // The table was made with the old columns but under the current version. Writing 1792 into
        // its header turns it into an old table that needs the new columns.
        old.WriteHeader(1792);
    }
    CSTable upgraded;
    ASSERT_TRUE(upgraded.Open(table, currentColumns, false, true));
    ASSERT_EQ(upgraded.GetRecordCount(), 3);
    upgraded.AppendRecord();
    // The highest live id is 6, so numbering from the copied records alone would hand out 7 a
    // second time, the id of the deleted record.
    EXPECT_EQ(upgraded.GetField(id), "8");
}

TEST(TableUpgrade, AHeaderlessFileGetsAHeaderInFrontOfItsUnchangedBytes)
{
    fs::path table = testsupport::MakeScratchFolder("headerless") / "2.CFD";
    InstallOldTable(table);
    WriteFileBytes(table, HexFixture("old-v1792-records.hex"));
    WriteFileBytes(Suffixed(table, ".ver"), HexFixture("old-v1792-ver.hex"));

    CSTable converted;
    ASSERT_TRUE(converted.Open(table, columns1792, false, true));
    std::string expected = HexFixture("old-v1792.hex");
    // The length is given because the literal holds null bytes; without it the string would end
    // after two characters and the header would shrink by two. The bytes read as 0x4081, or 16513,
    // the current version.
    expected.replace(10, 4, std::string("\x81\x40\0\0", 4)); // then re-headed: same columns
    EXPECT_EQ(ToHex(ReadFileBytes(table)), ToHex(expected));
    EXPECT_FALSE(fs::exists(Suffixed(table, ".ver")));
    EXPECT_FALSE(fs::exists(Suffixed(table, ".new")));
    EXPECT_EQ(converted.GetField(3), "alpha");
}

TEST(TableUpgrade, AnOldFileWithoutRecordsTakesTheCurrentLayout)
{
    fs::path table = testsupport::MakeScratchFolder("empty") / "3.FLU";
    // The first 100 bytes are the header alone, which leaves an old table with no records to copy.
    WriteFileBytes(table, HexFixture("old-v1792.hex").substr(0, 100));
    {
        CSTable upgraded;
        ASSERT_TRUE(upgraded.Open(table, currentColumns, false, true));
        upgraded.AppendRecord();
        upgraded.SetField(level, "9");
        upgraded.SetField(serial, "12");
    }
    std::string bytes = ReadFileBytes(table);
    // One record of the new layout: 100 + 26. In the old layout the file would have ended at 115.
    EXPECT_EQ(bytes.size(), 126u);
    EXPECT_EQ(ToHex(bytes.substr(10, 4)), "81 40 00 00");
    CSTable reread;
    ASSERT_TRUE(reread.Open(table, currentColumns, true, false));
    EXPECT_EQ(reread.GetField(level), "9");
    EXPECT_EQ(reread.GetField(serial), "12");
}

TEST(TableUpgrade, WhenNoCopyCanBeMadeTheOriginalStaysUntouched)
{
    fs::path table = testsupport::MakeScratchFolder("blocked") / "7.RUL";
    InstallOldTable(table);
    // A folder that is not empty can neither be opened as a file nor be removed by a plain remove,
    // so the copy has nowhere to go.
    fs::create_directories(Suffixed(table, ".new") / "in-the-way");

    CSTable old;
    // A failed upgrade is not a failed open: the call still returns true, and the reason is found
    // through GetLastErrorMessage.
    ASSERT_TRUE(old.Open(table, currentColumns, false, true));
    EXPECT_EQ(ReadFileBytes(table), HexFixture("old-v1792.hex"));
    EXPECT_NE(GetLastErrorMessage().find("stays as it was"), std::string::npos)
        << GetLastErrorMessage();
    EXPECT_EQ(old.GetField(1), "ann"); // still read with the layout of its own version
    EXPECT_EQ(old.GetField(2), "5");
    EXPECT_EQ(old.GetField(3), "alpha");
    old.Close();

    fs::remove_all(Suffixed(table, ".new"));
    // The same object opens the table again; with the folder gone, the upgrade that failed before
    // now runs to its end.
    ASSERT_TRUE(old.Open(table, currentColumns, false, true));
    EXPECT_EQ(ToHex(ReadFileBytes(table)), ToHex(HexFixture("old-v1792-upgraded.hex")));
}

TEST(TableUpgrade, AMemoTextThatCannotBeReadStopsTheUpgrade)
{
    fs::path table = testsupport::MakeScratchFolder("nomemo") / "7.RUL";
    InstallOldTable(table);
    fs::path memo = Suffixed(table, ".dat1");
    fs::rename(memo, Suffixed(table, ".saved"));
    // A folder under the memo file's name makes the memo texts unreadable while the table itself
    // can still be read. Copying on regardless would lose the texts.
    fs::create_directories(memo / "in-the-way");

    CSTable old;
    ASSERT_TRUE(old.Open(table, currentColumns, false, true));
    EXPECT_EQ(ReadFileBytes(table), HexFixture("old-v1792.hex"));
    EXPECT_FALSE(fs::exists(Suffixed(table, ".new")));
    old.Close();
    std::string log = LogText();
    // Two entries are expected, first the cause and then the consequence for the table. The path
    // is part of both, so entries about other tables in the log cannot satisfy the checks.
    EXPECT_NE(log.find("[ERROR]       The memo files of the table \"" + table.string() +
                       "\" cannot be opened"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\"" + table.string() +
                       "\" could not be brought to the current version "
                       "and stays as it was: Not every record could be read"),
              std::string::npos)
        << log;

    fs::remove_all(memo);
    fs::rename(Suffixed(table, ".saved"), memo);
    ASSERT_TRUE(old.Open(table, currentColumns, false, true));
    // The last record's text is still there after the failed attempt, so that attempt neither
    // dropped the memo reference nor replaced the memo file.
    old.GoTo(2);
    EXPECT_EQ(old.GetField(notes), "gamma");
}

TEST(TableUpgrade, AReadOnlyOpenReadsAHeaderlessFileInPlace)
{
    fs::path table = testsupport::MakeScratchFolder("readonly") / "1.ACL";
    InstallOldTable(table);
    WriteFileBytes(table, HexFixture("old-v1792-records.hex"));
    WriteFileBytes(Suffixed(table, ".ver"), HexFixture("old-v1792-ver.hex"));

    CSTable old;
    ASSERT_TRUE(old.Open(table, currentColumns, true, false));
    ASSERT_EQ(old.GetRecordCount(), 3);
    old.GoTo(2);
    // Plain numbers of the 1792 layout again, because nothing is converted in a read-only open,
    // even though the current columns were passed.
    EXPECT_EQ(old.GetField(1), "cy");
    EXPECT_EQ(old.GetField(2), "7");
    EXPECT_EQ(old.GetField(3), "gamma");
    old.Close();
    EXPECT_EQ(ReadFileBytes(table), HexFixture("old-v1792-records.hex"));
    // The ".ver" file has to stay as long as the table has no header that could tell its version.
    EXPECT_TRUE(fs::exists(Suffixed(table, ".ver")));
}

} // namespace

// One damaged byte of the signature made a headed file pass for a header-less one: its header
// became records and every record after it was shifted. Its length gives it away.
TEST(TableUpgrade, AFileWithADamagedSignatureIsRefusedAndLeftAsItIs)
{
    fs::path table = testsupport::MakeScratchFolder("damaged") / "4.FLU";
    {
        CSTable made;
        ASSERT_TRUE(made.Open(table, currentColumns, false, true));
        // Ten records of 26 bytes behind the header make 360 bytes. Taken as bare records that is
        // no whole number of them, since 13 * 26 = 338 leaves 22 over.
        for (int i = 0; i < 10; ++i) {
            made.AppendRecord();
            made.SetField(name, "n" + std::to_string(i));
        }
    }
    std::string bytes = ReadFileBytes(table);
    bytes[0] = 'X';
    WriteFileBytes(table, bytes);
    for (bool readOnly : {false, true}) {
        CSTable opened;
        try {
            opened.Open(table, currentColumns, readOnly, false);
            // Reached only if the open did not throw. ADD_FAILURE records the failure and goes on,
            // so the comparison of the bytes still runs.
            ADD_FAILURE() << "a damaged file was opened";
        } catch (const CZqkException& error) {
            EXPECT_NE(std::string(error.what()).find(table.string()), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(ReadFileBytes(table), bytes);
    }
    for (const char* suffix : {".new", ".orig"})
        EXPECT_FALSE(fs::exists(Suffixed(table, suffix))) << suffix;
}

TEST(TableUpgrade, TheOriginalOfAHeaderlessFileStaysBesideItUntilTheConversionIsComplete)
{
    fs::path table = testsupport::MakeScratchFolder("original") / "5.FLU";
    InstallOldTable(table);
    WriteFileBytes(table, HexFixture("old-v1792-records.hex"));
    WriteFileBytes(Suffixed(table, ".ver"), HexFixture("old-v1792-ver.hex"));
    std::string original = ReadFileBytes(table);
    fs::create_directories(Suffixed(table, ".new") / "in-the-way"); // the conversion cannot start

    CSTable blocked;
    // Unlike a headed table, which opens in its old layout when no copy can be made, a file
    // without a header makes the open throw.
    EXPECT_THROW(blocked.Open(table, currentColumns, false, true), CZqkException);
    EXPECT_EQ(ReadFileBytes(table), original);
    // The ".orig" copy already exists although the conversion failed, so it is made before the
    // first step that could change the table.
    EXPECT_EQ(ReadFileBytes(Suffixed(table, ".orig")), original);

    fs::remove_all(Suffixed(table, ".new"));
    CSTable converted;
    ASSERT_TRUE(converted.Open(table, currentColumns, false, true));
    // Removed only by the open that succeeds; until then it stands beside the table.
    EXPECT_FALSE(fs::exists(Suffixed(table, ".orig")));
    converted.GoTo(2);
    EXPECT_EQ(converted.GetField(notes), "gamma");
}

// A file of the Windows program keeps one byte a character; once its typed texts are widened, a
// text in any script fits whole, and what the file held before reads as it did.
TEST(TableUpgrade, WidenedTextsKeepWhatTheOldFileHeldAndTakeEveryScriptWhole)
{
    // The fifth member of the descriptor gives the version from which a column holds UTF-8 with
    // four bytes a character. The second column leaves it out and keeps its five bytes.
    const ColumnDescriptor columns[] = {
        {columnText, 5, 512, "", utf8TextTableVersion}, // typed: widened
        {columnText, 5, 512, ""},                       // a code: stays in bytes
        {0, 0, 0, ""},
    };
    fs::path table = testsupport::MakeScratchFolder("widened") / "1.CFD";
    // "ééééé" in the legacy code page, filling its column; "café" in UTF-8.
    const std::string oldRecord = std::string("N\xE9\xE9\xE9\xE9\xE9\0caf\xC3\xA9\0", 13);
    WriteFileBytes(table, TableHeaderBytes(windowsTableVersion) + oldRecord);
    {
        CSTable readOnly;
        ASSERT_TRUE(readOnly.Open(table, columns, true, false));
        // One flag byte and two columns of 5 + 1 bytes: the file's own layout, not the widened
        // one.
        EXPECT_EQ(readOnly.GetRecordLength(), 13);
        EXPECT_EQ(readOnly.GetField(1), "\u00E9\u00E9\u00E9\u00E9\u00E9");
        EXPECT_EQ(readOnly.GetField(2), "caf\u00E9");
    }
    EXPECT_EQ(ReadFileBytes(table).substr(100), oldRecord) << "a read-only open changes nothing";

    const std::string texts[] = {"Ab\u00E7de", "\u0416\u0416\u0416\u0416\u0416",
                                 "\u540D\u524D\u540D\u524D\u540D",
                                 "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"};
    {
        CSTable upgraded;
        ASSERT_TRUE(upgraded.Open(table, columns, false, true));
        // The widened column takes 20 bytes and a terminator, the other stays at 6, which makes 28
        // in place of 13.
        EXPECT_EQ(upgraded.GetRecordLength(), 1 + 5 * 4 + 1 + 6);
        EXPECT_EQ(upgraded.GetField(1), "\u00E9\u00E9\u00E9\u00E9\u00E9");
        EXPECT_EQ(upgraded.GetField(2), "caf\u00E9");
        // Five characters each, taking from one to four bytes per character. The last text needs 5
        // * 4 = 20 bytes and fills the column to its end.
        for (const std::string& text : texts) {
            upgraded.AppendRecord();
            upgraded.SetField(1, text);
            EXPECT_EQ(upgraded.GetField(1), text);
        }
    }
    EXPECT_EQ(ToHex(ReadFileBytes(table).substr(10, 4)),
              ToHex(TableHeaderBytes(currentTableVersion).substr(10, 4)));
    CSTable reopened; // as at the next start
    ASSERT_TRUE(reopened.Open(table, columns, true, false));
    // The old record and the four appended ones; texts[i] is therefore found in record i + 1.
    ASSERT_EQ(reopened.GetRecordCount(), 5);
    EXPECT_EQ(reopened.GetField(1), "\u00E9\u00E9\u00E9\u00E9\u00E9");
    for (int i = 0; i < 4; ++i) {
        reopened.GoTo(i + 1);
        EXPECT_EQ(reopened.GetField(1), texts[i]) << i;
    }
}

/*
 * Tests CSTable against its file format and against other users of the same file. A table is
 * opened with a column list, records are appended or selected with GoTo, and SetField and GetField
 * act on the current record. Many checks compare raw bytes after the table has closed; others keep
 * two tables or a second process on one file to see that counters, buffered records and record
 * counts follow foreign writes. Further groups cover column rules, older and later file versions,
 * waiting for a held file, and Pack with its free memo blocks.
 */
#include "datalayer/CSTable.h"

#include "HexFixture.h"
#include "TraceCapture.h"
#include "datalayer/ColumnDescriptor.h"
#include "datalayer/StoreMutex.h"
#include "support/FileHolder.h"
#include "support/TestSupport.h"
#include "utility/files/PosixFile.h"
#include "utility/process/WaitPump.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace DataLayer;
using datalayertest::HexFixture;
using datalayertest::ParseHex;
using datalayertest::ToHex;
using datalayertest::TraceOf;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// The layout of new-table.hex.
const ColumnDescriptor goldenColumns[] = {
    {columnText, 7, 512, ""},
    {columnMemo, 4, 512, ""},
    {columnCounter, 4, 512, ""},
    {columnRaw, 2, 512, ""},
    {0, 0, 0, ""},
};

// Columns are addressed from 1 in this order, and the entry with type 0 ends the list. A record is
// one flag byte, four counter bytes and three text bytes, eight in all.
const ColumnDescriptor counterColumns[] = {
    {columnCounter, 4, 512, ""}, {columnText, 3, 512, ""}, {0, 0, 0, ""}};

// One column for each way a text can be treated: cut at 256 bytes, cut at a character border,
// silently ignored, and refused.
const ColumnDescriptor textColumns[] = {
    {columnText, 256, 512, ""},
    {columnText, 5, 512, ""},
    {columnRawIgnored, 2, 512, ""},
    {columnRaw, 2, 512, ""},
    {0, 0, 0, ""},
};

const ColumnDescriptor memoColumns[] = {
    {columnText, 3, 512, ""}, {columnMemo, 4, 512, ""}, {0, 0, 0, ""}};

std::filesystem::path NewTablePath(const std::string& name)
{
    return testsupport::MakeScratchFolder("table") / name;
}

} // namespace

TEST(CSTable, NewTableMatchesTheFileLayoutByteForByte)
{
    auto path = NewTablePath("GOLDEN.CST");
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, goldenColumns, false, true));
        EXPECT_EQ(table.AppendRecord(), 0);
        table.SetField(1, "Hello");
        table.SetField(2, "abc");
        // A raw column takes no text, so its two bytes go in through Write.
        table.Write(4, 2, "\x12\x34");
        EXPECT_EQ(table.AppendRecord(), 1);
        // Ten characters for a column of seven: the expected bytes contain the shortened text.
        // Marking the record as deleted keeps it in the file.
        table.SetField(1, "Pursuivo!!");
        table.MarkDeleted();
        table.GoTo(0);
        EXPECT_EQ(table.GetField(1), "Hello");
        EXPECT_EQ(table.GetField(2), "abc");
        EXPECT_EQ(table.GetField(3), "1");
    }
    EXPECT_EQ(ToHex(ReadFileBytes(path)), ToHex(HexFixture("new-table.hex")));
    EXPECT_EQ(ToHex(ReadFileBytes(path.string() + ".dat1")),
              ToHex(HexFixture("new-table-memo.hex")));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".dat2")) << "no free block: no file";
}

TEST(CSTable, ATableThatNeverHeldARecordLeavesNoFile)
{
    auto path = NewTablePath("EMPTY.CST");
    CSTable table;
    ASSERT_TRUE(table.Open(path, goldenColumns, false, true));
    // The header is written as soon as the file is created; it is the closing of a table without
    // records that removes the file again.
    EXPECT_EQ(ReadFileBytes(path).size(), 100u);
    EXPECT_EQ(table.GetRecordCount(), 0);
    table.Close();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".dat1"));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".dat2"));

    EXPECT_FALSE(table.Open(path, goldenColumns, false, false)) << "missing file without create";
}

TEST(CSTable, AnEmptyFileIsKeptWhileAnotherTableHasItOpen)
{
    auto path = NewTablePath("SHARED.CST");
    CSTable first;
    CSTable second;
    ASSERT_TRUE(first.Open(path, counterColumns, false, true));
    ASSERT_TRUE(second.Open(path, counterColumns, false, true));
    first.Close(); // still empty, but `second` has it open: deleting it would lose its writes
    ASSERT_TRUE(std::filesystem::exists(path));
    second.AppendRecord();
    second.SetField(2, "ok");
    // The file now holds a record, so this last close has to keep it.
    second.Close();

    CSTable again;
    ASSERT_TRUE(again.Open(path, counterColumns, true, false));
    ASSERT_EQ(again.GetRecordCount(), 1);
    EXPECT_EQ(again.GetField(2), "ok");
}

TEST(CSTable, OpenWaitsForAnExclusiveHolderAndGivesUpAfterAboutASecond)
{
    using namespace std::chrono_literals;
    auto path = NewTablePath("HELD.CST");
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, counterColumns, false, true));
        table.AppendRecord();
    }
    // A second process holds the file exclusively, as a backup or a file move of the program
    // does: one that lets go while the attempts go on, and one that holds on past them.
    for (auto [letGo, opens] : {std::pair{FileHolder::LetGo::AfterTheFirstFailedAttempt, true},
                                std::pair{FileHolder::LetGo::WhenReleased, false}}) {
        // The holder has the file before the clock starts, so the first attempt below is bound to
        // meet it.
        FileHolder holder(path, FileMode::modeReadWrite | FileMode::shareExclusive, letGo);
        ASSERT_TRUE(holder.Opened());
        auto started = std::chrono::steady_clock::now();
        CSTable table;
        bool opened = table.Open(path, counterColumns, false, true);
        // Saved at once, because later calls may change errno.
        int error = errno;
        auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(opened, opens) << (opens ? "a holder that lets go after the first failed attempt"
                                           : "a holder that holds on");
        EXPECT_GE(waited, 250ms) << "the first attempts meet the holder";
        if (!opens) {
            // Tells a file that is held by someone else from one that is missing or can't be
            // opened.
            EXPECT_EQ(error, EWOULDBLOCK);
            EXPECT_GE(waited, 950ms) << "four pauses of 250 ms";
        }
    }
}

TEST(CSTable, CountersRunOnPastDeletedAndRemovedRecords)
{
    auto path = NewTablePath("COUNTER.CST");
    CSTable table;
    ASSERT_TRUE(table.Open(path, counterColumns, false, true));
    for (int i = 0; i < 3; ++i)
        table.AppendRecord();
    for (int i = 0; i < 3; ++i) {
        table.GoTo(i);
        EXPECT_EQ(table.GetField(1), std::to_string(i + 1));
    }
    // Record 2 carries number 3. Deleting it does not give the number back, so the next append
    // gets 4.
    table.GoTo(2);
    table.MarkDeleted();
    table.AppendRecord();
    EXPECT_EQ(table.GetField(1), "4");

    table.GoTo(3);
    // Takes number 4 out of the file, and the last record left carries 3. The open table must
    // still go on to 5, so it can't rely on the last record alone.
    table.RemoveRecords(1);
    EXPECT_EQ(table.GetRecordCount(), 3);
    table.AppendRecord();
    EXPECT_EQ(table.GetField(1), "5");

    table.Close(); // reopening starts from the value in the last record
    ASSERT_TRUE(table.Open(path, counterColumns, false, true));
    table.AppendRecord();
    EXPECT_EQ(table.GetField(1), "6");
}

TEST(CSTable, RecordsAppendedInOneWriteNumberOnAsSingleAppendsDo)
{
    auto path = NewTablePath("MANY.CST");
    CSTable table;
    ASSERT_TRUE(table.Open(path, counterColumns, false, true));
    table.AppendRecord();
    // Each inner list is one record, given as pairs of column and text. The call returns the index
    // of the first new record, 1, and leaves the last one, 3, current. The counter column is not
    // listed, as the append fills it.
    EXPECT_EQ(table.AppendRecords({{{2, "ab"}}, {{2, "cde"}}, {{2, "fghij"}}}), 1);
    EXPECT_EQ(table.GetCurrentIndex(), 3);
    const char* texts[] = {"", "ab", "cde", "fgh"}; // cut to the column's three characters
    for (int i = 0; i < 4; ++i) {
        table.GoTo(i);
        EXPECT_EQ(table.GetField(1), std::to_string(i + 1));
        EXPECT_EQ(table.GetField(2), texts[i]);
        EXPECT_FALSE(table.IsDeleted());
    }
    // An empty list adds nothing and uses up no number; the result is the index that the next
    // record will get, which the append below confirms with number 5.
    EXPECT_EQ(table.AppendRecords({}), 4);
    table.AppendRecord();
    EXPECT_EQ(table.GetField(1), "5");
}

TEST(CSTable, TablesSharingAFileNeverNumberTwoRecordsAlike)
{
    auto path = NewTablePath("SHARED_COUNTER.CST");
    CSTable first;
    CSTable second;
    ASSERT_TRUE(first.Open(path, counterColumns, false, true));
    ASSERT_TRUE(second.Open(path, counterColumns, false, true)); // both start from 0
    // Either table may append next, and several times in a row.
    for (CSTable* table : {&first, &second, &second, &first, &first, &second, &first}) {
        int index = table->AppendRecord();
        // No record is ever removed here, so the number must be the index plus one. A table that
        // counted on from its own last append would repeat a number as soon as the other one had
        // appended.
        EXPECT_EQ(table->GetField(1), std::to_string(index + 1)) << "record " << index;
    }

    // A number written by the other table counts as appended, up to the last one there is.
    second.GoTo(second.GetRecordCount() - 1);
    // Written through the second table, so the first can learn of it only from the file. Its next
    // append must then refuse to pass the largest 32-bit value.
    second.SetField(1, "2147483647");
    int count = first.GetRecordCount();
    EXPECT_THROW(first.AppendRecord(), CZqkException);
    EXPECT_EQ(first.GetRecordCount(), count) << "nothing appended";
}

TEST(CSTable, TextColumnsAreCutToTheirSizeAndRawColumnsHaveNoText)
{
    auto path = NewTablePath("TEXT.CST");
    CSTable table;
    ASSERT_TRUE(table.Open(path, textColumns, false, true));
    table.AppendRecord();

    table.SetField(1, std::string(300, 'x'));
    EXPECT_EQ(table.GetField(1), std::string(256, 'x'));

    // Five bytes hold two two-byte characters; the third is not split in half.
    table.SetField(2, "\xC3\xA4\xC3\xA4\xC3\xA4");
    EXPECT_EQ(table.GetField(2), "\xC3\xA4\xC3\xA4");
    // Three bytes over the four stored before: the last byte of the longer text must not show up
    // behind "abc".
    table.SetField(2, "abc");
    EXPECT_EQ(table.GetField(2), "abc");

    // The two raw kinds differ: columnRawIgnored drops a text and reads as empty, while columnRaw
    // throws in both directions.
    table.SetField(3, "ignored");
    EXPECT_EQ(table.GetField(3), "");
    EXPECT_THROW(table.GetField(4), CZqkException);
    EXPECT_THROW(table.SetField(4, "1"), CZqkException);

    // A column number past the end of the list reads as empty, and a write to it must leave the
    // file as it was.
    std::string before = ReadFileBytes(path);
    EXPECT_EQ(table.GetField(99), "");
    table.SetField(99, "nothing");
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST(CSTable, TextsOfTheWindowsProgramAreReadInTheLegacyCodePage)
{
    auto path = NewTablePath("LEGACY.CST");
    // "STABLE", a header length of 0x64 = 100 and the version 0x4080 = 16512, low byte first.
    std::string header = ParseHex("53 54 41 42 4C 45  64 00 00 00  80 40 00 00");
    header.resize(100, '\0');
    // One record of the golden layout: "Müller" in Windows-1252, memo block at 0, counter 1.
    std::string record = ParseHex("4E  4D FC 6C 6C 65 72 00 00  00 00 00 00  01 00 00 00  00 00");
    WriteFileBytes(path, header + record);
    // A block of capacity 5 holding "Grüße" in Windows-1252.
    WriteFileBytes(path.string() + ".dat1", ParseHex("05 00 00 00  05 00 00 00  47 72 FC DF 65"));

    CSTable table;
    ASSERT_TRUE(table.Open(path, goldenColumns, false, true));
    EXPECT_EQ(ToHex(table.GetField(1)), ToHex("M\u00FCller"));
    EXPECT_EQ(ToHex(table.GetField(2)), ToHex("Gr\u00FC\u00DFe"));

    table.SetField(1, table.GetField(1)); // written back as UTF-8
    table.SetField(2, "\u00FC");
    table.Close();
    // Position 101 follows the header and the flag. In UTF-8 the name takes seven bytes and just
    // fills its column; the eighth byte, 00, already belongs to the memo offset. In the memo block
    // the new two-byte text leaves the last three bytes of the old one behind it.
    EXPECT_EQ(ToHex(ReadFileBytes(path).substr(101, 8)), "4D C3 BC 6C 6C 65 72 00");
    EXPECT_EQ(ToHex(ReadFileBytes(path.string() + ".dat1")),
              "05 00 00 00 02 00 00 00 C3 BC FC DF 65");
}

TEST(CSTable, RefusesAFileOfALaterVersion)
{
    auto path = NewTablePath("LATER.CST");
    std::string bytes = HexFixture("new-table.hex");
    // Byte 10 is the low byte of the version, which makes it 0x4082.
    bytes[10] = '\x82'; // 16514
    WriteFileBytes(path, bytes);
    CSTable table;
    try {
        table.Open(path, goldenColumns, false, true);
        FAIL() << "opened a file of a later version";
    } catch (const CZqkException& error) {
        EXPECT_STREQ(error.what(), "Configuration created using a later version of this software. "
                                   "Please update the program to the latest version.");
    }
    EXPECT_FALSE(table.IsOpen());
    // The table was opened for writing with permission to create, so this makes sure that a
    // refused file is neither converted nor replaced.
    EXPECT_EQ(ReadFileBytes(path), bytes);
}

TEST(CSTable, PackKeepsTheLiveRecordsAndFreesTheMemoBlocksOfTheOthers)
{
    auto path = NewTablePath("PACK.CST");
    // One flag per record: records 1 and 2 form one run to remove, record 4 another. Records 0 and
    // 3 stay.
    const char* flags = "NYYNY";
    CSTable table;
    ASSERT_TRUE(table.Open(path, memoColumns, false, true));
    for (int i = 0; i < 5; ++i) {
        table.AppendRecord();
        table.SetField(1, "r" + std::to_string(i));
        table.SetField(2, "m" + std::to_string(i)); // block i at offset 10 * i
        if (flags[i] == 'Y')
            table.MarkDeleted();
    }
    int pumpedMessages = 0;
    // The pump refers to a local variable, so it has to be taken out again before the test ends.
    SetWaitPump([&] { ++pumpedMessages; });
    table.Pack();
    SetWaitPump(nullptr);
    EXPECT_EQ(pumpedMessages, 2) << "the window stays responsive: once per removed run";
    ASSERT_EQ(table.GetRecordCount(), 2);
    table.GoTo(0);
    EXPECT_FALSE(table.IsDeleted());
    EXPECT_EQ(table.GetField(1), "r0");
    EXPECT_EQ(table.GetField(2), "m0");
    table.GoTo(1);
    EXPECT_FALSE(table.IsDeleted());
    EXPECT_EQ(table.GetField(1), "r3");
    EXPECT_EQ(table.GetField(2), "m3");
    table.Close();

    // The run at the end is removed first, then the run in the middle, front to back; the
    // blocks at 10 and 20 lie side by side and become one free block of 2 + 8 + 2 bytes.
    std::string freeBlocks = ReadFileBytes(path.string() + ".dat2");
    std::string entries = freeBlocks.substr(100);
    // Each row is one 13-byte entry with the offset at 3 and the capacity at 8. The first is the
    // block of record 4, at 0x28 = 40 with capacity 2; the second starts at 0x0A = 10 with
    // capacity 0x0C = 12.
    std::string expected = datalayertest::ParseHex("4E 00 00 28 00 00 00 00 02 00 00 00 00"
                                                   "4E 00 00 0A 00 00 00 00 0C 00 00 00 00");
    EXPECT_EQ(ToHex(entries), ToHex(expected));
}

TEST(CSTable, PackOfLargeRunsMatchesRemovingThemOneByOne)
{
    auto packed = NewTablePath("PACKED.CST");
    auto removed = NewTablePath("REMOVED.CST");
    // Mixes single records with long runs. Multiples of 7 go, and so does the second of each three
    // groups of fifty; 49 is a multiple of 7 and joins 50 to 99 into a run of 51.
    auto deleted = [](int i) { return i % 7 == 0 || (i / 50) % 3 == 1; };
    CSTable a;
    CSTable b;
    ASSERT_TRUE(a.Open(packed, counterColumns, false, true));
    ASSERT_TRUE(b.Open(removed, counterColumns, false, true));
    for (int i = 0; i < 6000; ++i) {
        for (CSTable* table : {&a, &b}) {
            table->AppendRecord();
            table->SetField(2, std::to_string(i % 1000));
            if (deleted(i))
                table->MarkDeleted();
        }
    }
    a.Pack();
    // Goes from the back, so that a removal does not shift the records still to be looked at.
    for (int i = b.GetRecordCount() - 1; i >= 0; --i) {
        b.GoTo(i);
        if (b.IsDeleted())
            b.RemoveRecords(1);
    }
    EXPECT_EQ(a.GetRecordCount(), b.GetRecordCount());
    a.Close();
    b.Close();
    // Compared as a plain condition, so that a mismatch does not print both files in full.
    EXPECT_TRUE(ReadFileBytes(packed) == ReadFileBytes(removed));
}

TEST(CSTable, AReadBeyondTheFileGivesEmptyTextsAndMarksTheTableInvalid)
{
    auto path = NewTablePath("SHORT.CST");
    CSTable table;
    ASSERT_TRUE(table.Open(path, counterColumns, false, true));
    table.AppendRecord();
    table.SetField(2, "abc");
    EXPECT_FALSE(table.IsInvalid());

    table.GoTo(1); // no such record: nothing of record 0 may show through
    // The read reports the failure in the trace and gives an empty text instead of throwing. The
    // table then stays marked until Revalidate.
    std::string trace = TraceOf([&] { EXPECT_EQ(table.GetField(2), ""); });
    EXPECT_NE(trace.find("): CSTable::Read () postmortem invalidation :o (\n"), std::string::npos)
        << trace;
    EXPECT_TRUE(table.IsInvalid());
    EXPECT_FALSE(IsAnyInvalid()) << "no thread is flagged, so nobody is told";
    table.Revalidate();
    EXPECT_FALSE(table.IsInvalid());
}

TEST(CSTable, TwoTablesOnOneFileSeeEachOthersWrites)
{
    auto path = NewTablePath("TWICE.CST");
    CSTable writer;
    CSTable reader;
    ASSERT_TRUE(writer.Open(path, counterColumns, false, true));
    writer.AppendRecord();
    writer.SetField(2, "one");
    ASSERT_TRUE(reader.Open(path, counterColumns, false, true));
    reader.GoTo(0);
    EXPECT_EQ(reader.GetField(2), "one");
    writer.GoTo(0);
    writer.SetField(2, "two");
    // The reader has not moved since it read "one", so a buffered record alone would give the old
    // text.
    EXPECT_EQ(reader.GetField(2), "two");

    // A table keeps the records it read in memory: a write to the same file under another of its
    // names still reaches it, whatever other files are written meanwhile.
    const auto otherName = path.parent_path() / "ALIAS.CST";
    // The link target is a bare file name and resolves within the same folder, so both names lead
    // to one file.
    std::filesystem::create_symlink(path.filename(), otherName);
    CSTable alias;
    CSTable other;
    ASSERT_TRUE(alias.Open(otherName, counterColumns, false, true));
    ASSERT_TRUE(other.Open(NewTablePath("OTHER.CST"), counterColumns, false, true));
    // Puts the record into the reader's buffer again, just before the alias changes it.
    EXPECT_EQ(reader.GetField(2), "two");
    alias.GoTo(0);
    alias.SetField(2, "six");
    // A write to an unrelated file comes between the change and the next read; it must not hide
    // the earlier write from the reader.
    other.AppendRecord();
    other.SetField(2, "ten");
    EXPECT_EQ(reader.GetField(2), "six");
    EXPECT_EQ(writer.GetField(2), "six");
}

// Under one hold of the store mutex the count is asked of the file once; a record added by
// another table of this process, or by another process between two holds, is counted all the same.
TEST(CSTable, TheRecordCountFollowsAppendsOfThisAndOtherProcesses)
{
    auto path = NewTablePath("COUNTED.CST");
    CSTable reader;
    CSTable writer;
    ASSERT_TRUE(reader.Open(path, counterColumns, false, true));
    ASSERT_TRUE(writer.Open(path, counterColumns, false, true));
    StoreMutex mutex;
    {
        std::lock_guard hold(mutex);
        EXPECT_EQ(reader.GetRecordCount(), 0);
        // The reader has already asked for the count under this hold, so its remembered 0 must be
        // given up when another table of the process appends.
        writer.AppendRecord();
        EXPECT_EQ(reader.GetRecordCount(), 1);
        reader.AppendRecord();
        EXPECT_EQ(reader.GetRecordCount(), 2);
        EXPECT_EQ(writer.GetRecordCount(), 2);
    }

    // The hold above must have ended by now: the child takes the store mutex itself, and the
    // parent would otherwise wait for a child that is waiting for it.
    pid_t child = fork();
    if (child == 0) {
        CSTable other;
        StoreMutex otherMutex;
        std::lock_guard hold(otherMutex);
        // Two records exist, so the appended one gets index 2. An opening that fails or another
        // index ends in exit code 1.
        _exit(other.Open(path, counterColumns, false, false) && other.AppendRecord() == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A new hold begins, so the count of 2 remembered from the earlier one no longer applies and
    // the child's record is found.
    std::lock_guard hold(mutex);
    EXPECT_EQ(reader.GetRecordCount(), 3);
}

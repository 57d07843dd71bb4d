/*
 * Exercises how CSTable stores the texts of memo columns outside its records, and checks the
 * outcome in the raw bytes of three files: the table, a ".dat1" file of text blocks and a ".dat2"
 * file of free-block entries. A record holds just the offset of its block, with -1 for none. Texts
 * go in through SetField; the helpers then read the files back and follow the offset from record
 * to block to free entry. Several tests rewrite a file between two openings, so the table that
 * wrote it is closed first. The last test turns to a counter column at its upper limit.
 */
#include "datalayer/CSTable.h"

#include "HexFixture.h"
#include "datalayer/CSMemos.h"
#include "datalayer/ColumnDescriptor.h"
#include "datalayer/LittleEndian.h"
#include "support/TestSupport.h"
#include "utility/log/LogFile.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace DataLayer;
using datalayertest::ToHex;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

const ColumnDescriptor memoColumns[] = {
    {columnMemo, 4, 512, ""}, {columnMemo, 4, 512, ""}, {0, 0, 0, ""}};

// Record length 9: the flag, then the two memo offsets.
std::int32_t StoredOffset(const fs::path& table, int record, int column)
{
    std::string bytes = ReadFileBytes(table);
    // Skips the 100-byte header, the records before this one and the flag byte; columns count from
    // 1 and take four bytes each. Record 1, column 2 is thus at 100 + 9 + 1 + 4 = 114.
    return LoadInt32(bytes.data() + 100 + record * 9 + 1 + (column - 1) * 4);
}

struct FreeEntry {
    char flag;
    std::int32_t offset;
    std::int32_t capacity;
};

// An entry takes 13 bytes after the 100-byte header, with the flag at 0, the offset at 3 and the
// capacity at 8. 'N' marks a block that can still be handed out, 'Y' an entry that is used up. The
// index is not checked, so the file must already hold that entry.
FreeEntry FreeEntryAt(const fs::path& table, int index)
{
    std::string bytes = ReadFileBytes(table.string() + ".dat2");
    const char* entry = bytes.data() + 100 + index * 13;
    return {entry[0], LoadInt32(entry + 3), LoadInt32(entry + 8)};
}

// Builds the expected image of a block: capacity, length, then the bytes behind them. The text may
// be longer than the length says, because a shorter text leaves the tail of the earlier one in
// place.
std::string Block(std::int32_t capacity, std::int32_t length, const std::string& text)
{
    std::string bytes(8, '\0');
    StoreInt32(bytes.data(), capacity);
    StoreInt32(bytes.data() + 4, length);
    return bytes + text;
}

fs::path NewTable(const std::string& hint)
{
    return testsupport::MakeScratchFolder(hint) / "5.FLU";
}

} // namespace

TEST(CSMemos, TextsStayInTheirBlockWhileTheyFitAndMoveWhenTheyGrow)
{
    auto path = NewTable("grow");
    auto data = path.string() + ".dat1";
    CSTable table;
    ASSERT_TRUE(table.Open(path, memoColumns, false, true));
    table.AppendRecord();

    table.SetField(1, "abc");
    EXPECT_EQ(ToHex(ReadFileBytes(data)), ToHex(Block(3, 3, "abc")));
    // Two characters fit the capacity of 3, so the block is rewritten where it lies: the length
    // drops to 2, the capacity stays, and the old "c" remains behind the text.
    table.SetField(1, "ab");
    EXPECT_EQ(ToHex(ReadFileBytes(data)), ToHex(Block(3, 2, "abc")));
    EXPECT_EQ(table.GetField(1), "ab");

    std::string twenty = "abcdefghijklmnopqrst";
    // Twenty characters exceed the capacity of 3, so the text moves to a new block behind the
    // first, at 8 + 3 = 11, and the block at 0 is listed as free.
    table.SetField(1, twenty);
    EXPECT_EQ(table.GetField(1), twenty);
    EXPECT_EQ(ReadFileBytes(data).substr(11), Block(20, 20, twenty));
    EXPECT_EQ(StoredOffset(path, 0, 1), 11);
    FreeEntry freed = FreeEntryAt(path, 0);
    EXPECT_EQ(freed.flag, 'N');
    EXPECT_EQ(freed.offset, 0);
    EXPECT_EQ(freed.capacity, 3);

    table.SetField(2, "xy"); // 3 <= 2 + 8: the freed block is taken whole
    EXPECT_EQ(table.GetField(2), "xy");
    EXPECT_EQ(StoredOffset(path, 0, 2), 0);
    EXPECT_EQ(ToHex(ReadFileBytes(data).substr(0, 11)), ToHex(Block(3, 2, "xyc")));
    EXPECT_EQ(FreeEntryAt(path, 0).flag, 'Y');

    // A length the format reads back as empty is refused instead of being lost silently.
    EXPECT_THROW(table.SetField(2, std::string(CSMemos::maxTextLength + 1, 'x')), CZqkException);
    EXPECT_EQ(table.GetField(2), "xy");
}

// When whole is true, the free block is handed out with its full capacity, even if the text needs
// less; otherwise it is cut to the text and the rest stays free.
struct FitCase {
    int freeCapacity;
    int textLength;
    bool whole;
};

class FirstFit : public testing::TestWithParam<FitCase> {};

TEST_P(FirstFit, TakesTheWholeBlockOrSplitsOffTheRest)
{
    const FitCase& fit = GetParam();
    auto path = NewTable("fit");
    auto data = path.string() + ".dat1";
    CSTable table;
    ASSERT_TRUE(table.Open(path, memoColumns, false, true));
    table.AppendRecord();
    // Record 0 owns the block under test, which starts at offset 0. Record 1 is there so that Pack
    // leaves a live record, which moves down to index 0 and receives the new text in its unused
    // column 2.
    table.SetField(1, std::string(static_cast<std::size_t>(fit.freeCapacity), 'f'));
    table.MarkDeleted();
    table.AppendRecord();
    table.SetField(1, "q");
    table.Pack(); // frees the block at 0 with the free capacity
    ASSERT_EQ(FreeEntryAt(path, 0).capacity, fit.freeCapacity);

    std::string text(static_cast<std::size_t>(fit.textLength), 't');
    table.GoTo(0);
    table.SetField(2, text);
    EXPECT_EQ(table.GetField(2), text);
    EXPECT_EQ(StoredOffset(path, 0, 2), 0);
    FreeEntry entry = FreeEntryAt(path, 0);
    std::string bytes = ReadFileBytes(data);
    if (fit.whole) {
        EXPECT_EQ(entry.flag, 'Y');
        EXPECT_EQ(LoadInt32(bytes.data()), fit.freeCapacity);
    } else {
        // The rest needs an 8-byte block header of its own. From 100 free bytes and a text of 2,
        // that leaves 100 - 2 - 8 = 90 bytes of capacity, starting at offset 10, and the same free
        // entry now describes them.
        int rest = fit.freeCapacity - fit.textLength - 8;
        EXPECT_EQ(entry.flag, 'N');
        EXPECT_EQ(entry.offset, fit.textLength + 8);
        EXPECT_EQ(entry.capacity, rest);
        EXPECT_EQ(LoadInt32(bytes.data()), fit.textLength);
        EXPECT_EQ(ToHex(bytes.substr(static_cast<std::size_t>(fit.textLength + 8), 8)),
                  ToHex(Block(rest, 0, "")));
    }
}

// The border lies at text length + 8. A capacity of 10 equals 2 + 8 and would leave a rest of 0,
// so it is taken whole; 11 leaves a rest of 1 and is split.
INSTANTIATE_TEST_SUITE_P(DataLayer, FirstFit,
                         testing::Values(FitCase{3, 2, true}, FitCase{10, 2, true},
                                         FitCase{11, 2, false}, FitCase{100, 2, false}));

TEST(CSMemos, StoredLengthsOutsideTheValidRangeReadAsEmpty)
{
    struct {
        std::int32_t length;
        const char* text;
    } cases[] = {{3, "abc"}, {0, ""}, {-5, ""}, {40000000, ""}, {33554432, ""}};
    auto path = NewTable("lengths");
    auto data = path.string() + ".dat1";
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, memoColumns, false, true));
        table.AppendRecord();
        table.SetField(1, "abcde");
    }
    for (const auto& c : cases) {
        std::string bytes = ReadFileBytes(data);
        // Changes just the length field behind the capacity, so the five characters stay in the
        // file. A length of 3 then reads as their first three, while zero, negative and oversized
        // lengths give an empty text.
        StoreInt32(bytes.data() + 4, c.length);
        WriteFileBytes(data, bytes);
        CSTable table;
        ASSERT_TRUE(table.Open(path, memoColumns, true, false));
        EXPECT_EQ(table.GetField(1), c.text) << c.length;
        // A bad length counts as an empty text, not as a failed read, so the table must not be
        // flagged.
        EXPECT_FALSE(table.IsInvalid()) << c.length;
    }
}

TEST(CSMemos, EmptiedTextsKeepTheirBlocksAndClearingRemovesBothFiles)
{
    auto path = NewTable("clear");
    auto data = path.string() + ".dat1";
    CSTable table;
    ASSERT_TRUE(table.Open(path, memoColumns, false, true));
    table.AppendRecord();
    table.SetField(1, "abc");
    // Emptying sets the length to 0 but keeps the offset and the capacity, so a later short text
    // can use the same block. Column 2 never had a block and stays at -1.
    table.SetField(1, "");
    table.SetField(2, ""); // no block: none is made
    EXPECT_EQ(StoredOffset(path, 0, 2), -1);
    table.Close();
    EXPECT_EQ(ToHex(ReadFileBytes(data)), ToHex(Block(3, 0, "abc")));

    ASSERT_TRUE(table.Open(path, memoColumns, false, true));
    // Opening leaves the first record current, so this replaces the emptied text. Its 17
    // characters do not fit the capacity of 3; the old block is freed, and that brings the
    // free-block file into being, so Clear has both files to remove.
    table.SetField(1, "longer than three");
    ASSERT_TRUE(fs::exists(path.string() + ".dat2"));
    table.Clear();
    table.Close();
    for (const auto& file : {path.string(), data, path.string() + ".dat2"})
        EXPECT_FALSE(fs::exists(file)) << file;
}

TEST(CSMemos, WithoutItsMemoFilesATableReadsEmptyTextsAndRefusesToLoseWrites)
{
    auto path = NewTable("nomemo");
    // A folder with something in it takes the place of the memo file, so that it can't be opened
    // as a file. The table itself must still open.
    fs::create_directories(path.string() + ".dat1/blocked");
    CSTable table;
    ASSERT_TRUE(table.Open(path, memoColumns, false, true));
    table.AppendRecord();
    EXPECT_EQ(table.GetField(1), "");
    table.SetField(1, ""); // nothing to store
    EXPECT_THROW(table.SetField(1, "text"), CZqkException);
    EXPECT_EQ(StoredOffset(path, 0, 1), -1);
}

namespace {

// The free-block file starts with the same kind of header as a table: "STABLE", the header length
// at 6, the version at 10, and zeros up to 100 bytes.
std::string TableHeader(std::int32_t headerLength, std::int32_t version)
{
    std::string bytes(100, '\0');
    bytes.replace(0, 6, "STABLE");
    StoreInt32(bytes.data() + 6, headerLength);
    StoreInt32(bytes.data() + 10, version);
    return bytes;
}

// Writes the layout that FreeEntryAt reads, so both have to change together.
std::string FreeEntryBytes(char flag, std::int32_t offset, std::int32_t capacity)
{
    std::string bytes(13, '\0');
    bytes[0] = flag;
    StoreInt32(bytes.data() + 3, offset);
    StoreInt32(bytes.data() + 8, capacity);
    return bytes;
}

std::string LogText()
{
    return fs::exists(GetLogFilePath()) ? ReadFileBytes(GetLogFilePath()) : "";
}

// A table whose record 0 holds "abc" in column 1 (the block at offset 0 of an 11-byte memo file).
fs::path TableWithOneText(const std::string& hint)
{
    auto path = NewTable(hint);
    CSTable table;
    // EXPECT_TRUE is needed here, since the ASSERT macros return without a value and do not
    // compile in a function that returns a path. The table closes on return, which leaves the
    // files free for the caller to rewrite.
    EXPECT_TRUE(table.Open(path, memoColumns, false, true));
    table.AppendRecord();
    table.SetField(1, "abc");
    return path;
}

} // namespace

// Free entries are outside input: one far past the end of the memo file made the store put a
// block there (a file of gigabytes), one near 2 GB overflowed the split of a block.
TEST(CSMemos, FreeEntriesThatDoNotFitTheMemoFileAreDroppedWithALogLine)
{
    auto path = TableWithOneText("badentries");
    // The memo file is 11 bytes long, so each entry is impossible: two offsets lie past its end,
    // one offset and one capacity are negative. The first three capacities exceed the 700
    // characters stored below, so a search by capacity alone would accept them. For the first,
    // 2147483000 + 1000 also passes the largest 32-bit value.
    WriteFileBytes(path.string() + ".dat2",
                   TableHeader(100, 16512) + FreeEntryBytes('N', 2147483000, 1000) +
                       FreeEntryBytes('N', 5000000, 800) + FreeEntryBytes('N', -8, 900) +
                       FreeEntryBytes('N', 0, -4));
    CSTable table;
    ASSERT_TRUE(table.Open(path, memoColumns, false, true));
    std::string text(700, 't');
    table.SetField(2, text);
    EXPECT_EQ(table.GetField(2), text);
    EXPECT_EQ(table.GetField(1), "abc");
    EXPECT_EQ(StoredOffset(path, 0, 2), 11) << "the new block goes at the end of the file";
    EXPECT_EQ(fs::file_size(path.string() + ".dat1"), 11u + 8 + 700);
    for (int entry = 0; entry < 4; ++entry)
        EXPECT_EQ(FreeEntryAt(path, entry).flag, 'Y') << entry;
    EXPECT_NE(LogText().find("that does not fit the memo file; the entry is dropped"),
              std::string::npos);
}

// The free lists of older versions may list a block twice (they freed it again after an
// interrupted pack): handing it out twice would make two texts one.
TEST(CSMemos, ABlockListedFreeTwiceIsHandedOutOnce)
{
    auto path = TableWithOneText("twice");
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, memoColumns, false, true));
        table.SetField(1, std::string(100, 'a')); // block 0 (capacity 3) is free now
        table.AppendRecord();
    }
    std::string freeBlocks = ReadFileBytes(path.string() + ".dat2");
    // Appends a second entry for the block at 0. Both short texts below would fit its capacity of
    // 3, so two entries taken at face value would give them the same offset.
    WriteFileBytes(path.string() + ".dat2", freeBlocks + FreeEntryBytes('N', 0, 3));
    CSTable table;
    ASSERT_TRUE(table.Open(path, memoColumns, false, true));
    table.GoTo(1);
    table.SetField(1, "xy");
    table.SetField(2, "uv");
    EXPECT_NE(StoredOffset(path, 1, 1), StoredOffset(path, 1, 2));
    EXPECT_EQ(table.GetField(1), "xy");
    EXPECT_EQ(table.GetField(2), "uv");

    // Freeing a block that is listed free already is refused.
    std::int32_t used = StoredOffset(path, 1, 1);
    // Fifty characters do not fit the block of "xy", so the text moves and its old block is listed
    // as free. That makes the FreeBlock call below a second release of the same block.
    table.SetField(1, std::string(50, 'b'));
    std::string before = ReadFileBytes(path.string() + ".dat2");
    CSMemos memos;
    ASSERT_TRUE(memos.Open(path.string() + ".dat1", path.string() + ".dat2"));
    EXPECT_FALSE(memos.FreeBlock(used));
    memos.Close();
    EXPECT_EQ(ReadFileBytes(path.string() + ".dat2"), before);
}

// A garbled header of the free-block file gave an internal error that named nothing; the table
// now opens without its memo store, and the reason names the file.
TEST(CSMemos, AGarbledFreeBlockHeaderIsReportedByName)
{
    // The version occupies bytes 10 to 13, so a header length of 7 ends before it. A length of 101
    // would shift the reading of the 13-byte entries by one byte.
    struct {
        const char* name;
        std::string header;
    } cases[] = {
        {"negative header length", TableHeader(-5, currentTableVersion)},
        {"header too short for a version", TableHeader(7, currentTableVersion)},
        {"entries shifted", TableHeader(101, currentTableVersion)},
        {"entries shifted in the Windows program's version", TableHeader(101, windowsTableVersion)},
        {"version before every column", TableHeader(100, 1)},
        {"later version", TableHeader(100, currentTableVersion + 1)},
    };
    for (const auto& c : cases) {
        auto path = TableWithOneText(std::string("garbled"));
        std::string freeBlocks = path.string() + ".dat2";
        // The entry behind the header is a valid one, which leaves the header as the sole reason
        // to refuse the file.
        WriteFileBytes(freeBlocks, c.header + FreeEntryBytes('N', 0, 3));
        CSTable table;
        ASSERT_TRUE(table.Open(path, memoColumns, false, true)) << c.name;
        // The damage shows up at the first text that needs a block, not when the table is opened.
        // The message must carry the path of the free-block file, not just that of the table.
        try {
            table.SetField(2, "text");
            ADD_FAILURE() << c.name << ": stored without a memo store";
        } catch (const CZqkException& error) {
            EXPECT_NE(std::string(error.what()).find(freeBlocks), std::string::npos)
                << c.name << ": " << error.what();
        }
        EXPECT_NE(LogText().find("The free-block file \"" + freeBlocks + "\" is damaged"),
                  std::string::npos)
            << c.name;
    }
}

TEST(CSTable, ACounterAtItsLargestValueRefusesToWrap)
{
    const ColumnDescriptor counted[] = {{columnCounter, 4, 512, ""}, {0, 0, 0, ""}};
    auto path = NewTable("counter");
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, counted, false, true));
        table.AppendRecord();
        // The largest value of a signed 32-bit number. Closing and reopening makes the counter
        // start from this stored value.
        table.SetField(1, "2147483647");
    }
    CSTable table;
    ASSERT_TRUE(table.Open(path, counted, false, true));
    try {
        table.AppendRecord();
        ADD_FAILURE() << "the counter wrapped";
    } catch (const CZqkException& error) {
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos)
            << error.what();
    }
    // The refusal has to come before the file grows; otherwise a record without a valid number
    // would be left behind.
    EXPECT_EQ(table.GetRecordCount(), 1);
}

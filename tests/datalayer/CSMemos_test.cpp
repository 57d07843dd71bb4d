#include "datalayer/CSTable.h"

#include "HexFixture.h"
#include "datalayer/CSMemos.h"
#include "datalayer/ColumnDescriptor.h"
#include "datalayer/LittleEndian.h"
#include "support/TestSupport.h"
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
    return LoadInt32(bytes.data() + 100 + record * 9 + 1 + (column - 1) * 4);
}

struct FreeEntry {
    char flag;
    std::int32_t offset;
    std::int32_t capacity;
};

FreeEntry FreeEntryAt(const fs::path& table, int index)
{
    std::string bytes = ReadFileBytes(table.string() + ".dat2");
    const char* entry = bytes.data() + 100 + index * 13;
    return {entry[0], LoadInt32(entry + 3), LoadInt32(entry + 8)};
}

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
    table.SetField(1, "ab");
    EXPECT_EQ(ToHex(ReadFileBytes(data)), ToHex(Block(3, 2, "abc")));
    EXPECT_EQ(table.GetField(1), "ab");

    std::string twenty = "abcdefghijklmnopqrst";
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
        int rest = fit.freeCapacity - fit.textLength - 8;
        EXPECT_EQ(entry.flag, 'N');
        EXPECT_EQ(entry.offset, fit.textLength + 8);
        EXPECT_EQ(entry.capacity, rest);
        EXPECT_EQ(LoadInt32(bytes.data()), fit.textLength);
        EXPECT_EQ(ToHex(bytes.substr(static_cast<std::size_t>(fit.textLength + 8), 8)),
                  ToHex(Block(rest, 0, "")));
    }
}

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
        StoreInt32(bytes.data() + 4, c.length);
        WriteFileBytes(data, bytes);
        CSTable table;
        ASSERT_TRUE(table.Open(path, memoColumns, true, false));
        EXPECT_EQ(table.GetField(1), c.text) << c.length;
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
    table.SetField(1, "");
    table.SetField(2, ""); // no block: none is made
    EXPECT_EQ(StoredOffset(path, 0, 2), -1);
    table.Close();
    EXPECT_EQ(ToHex(ReadFileBytes(data)), ToHex(Block(3, 0, "abc")));

    ASSERT_TRUE(table.Open(path, memoColumns, false, true));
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
    fs::create_directories(path.string() + ".dat1/blocked");
    CSTable table;
    ASSERT_TRUE(table.Open(path, memoColumns, false, true));
    table.AppendRecord();
    EXPECT_EQ(table.GetField(1), "");
    table.SetField(1, ""); // nothing to store
    EXPECT_THROW(table.SetField(1, "text"), CZqkException);
    EXPECT_EQ(StoredOffset(path, 0, 1), -1);
}

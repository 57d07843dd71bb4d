/*
 * Checks an index file that lists a table's record numbers in key order, four bytes each with the
 * lowest byte first. Index is tested by reading the file after each change; IndexInMem loads the
 * file with Reload, works on its copy, and has the file looked at once the copy is gone. Both get
 * their keys from a table they share with the fixture, so tests that look up or sort keys fill the
 * table first.
 */
#include "upgrade/CSSIndex.h"

#include "../datalayer/HexFixture.h"
#include "datalayer/ColumnDescriptor.h"
#include "datalayer/StoreMutex.h"
#include "support/TestSupport.h"
#include "upgrade/KeyCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

using namespace Upgrade;
using datalayertest::ParseHex;
using datalayertest::ToHex;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

const DataLayer::ColumnDescriptor keyColumns[] = {{DataLayer::columnText, 40, 512, ""},
                                                  {0, 0, 0, ""}};

using Index = CSSIndex<CCompareEmail, 1>;
using IndexInMem = CSSIndexInMem<CCompareEmail, 1>;

// Gives each test an empty table in a scratch folder. Every table call here is made with mutex_
// held, and each helper lets go of it before it returns, so the tests call the index without
// holding it.
class IndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testsupport::MakeScratchFolder("index");
        table_ = std::make_shared<DataLayer::CSTable>();
        std::lock_guard hold(mutex_);
        ASSERT_TRUE(table_->Open(folder_ / "T.MBR", keyColumns, false, true));
    }

    void AddRecords(const std::vector<std::string>& keys)
    {
        std::lock_guard hold(mutex_);
        for (const std::string& key : keys) {
            table_->AppendRecord();
            table_->SetField(1, key);
        }
    }

    void MarkDeleted(int record)
    {
        std::lock_guard hold(mutex_);
        table_->GoTo(record);
        table_->MarkDeleted();
    }

    std::filesystem::path IndexPath() const { return folder_ / "T.MBR.IDX"; }

    DataLayer::StoreMutex mutex_;
    std::filesystem::path folder_;
    std::shared_ptr<DataLayer::CSTable> table_;
};

TEST(KeyCompareTest, OrdersIgnoringCaseBeyondAscii)
{
    struct Case {
        const char* first;
        const char* second;
        int sign;
    } cases[] = {
        {"alpha", "ALPHA", 0}, {"M\xC3\x9CLLER", "m\xC3\xBCller", 0},
        {"alpha", "beta", -1}, {"Beta", "alpha", 1},
        {"alp", "alpha", -1},  {"", "", 0},
    };
    for (const Case& c : cases) {
        int result = CompareNoCase(c.first, c.second);
        // Only the sign of the comparison counts, so the result is reduced to -1, 0 or 1: a result
        // of -7 becomes 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.first << " / " << c.second;
    }
}

TEST_F(IndexTest, NewKeysGoBeforeEqualOnesAndLookupsSkipDeletedRecords)
{
    AddRecords({"beta", "Alpha", "alpha"});
    Index index(table_, IndexPath());
    for (int record : {0, 1, 2})
        index.Add(record);
    // Record 0 (beta) comes first, record 1 (Alpha) goes before it, and record 2 (alpha) goes
    // before the equal key of record 1, which gives 2, 1, 0.
    EXPECT_EQ(ToHex(ReadFileBytes(IndexPath())), ToHex(ParseHex("02000000 01000000 00000000")));

    std::vector<int> found;
    index.FindAll("ALPHA", found);
    EXPECT_EQ(found, (std::vector<int>{2, 1}));

    // The index is not told of the deletion; the lookup itself has to notice the mark in the
    // table.
    MarkDeleted(2);
    found.clear();
    index.FindAll("alpha", found);
    EXPECT_EQ(found, (std::vector<int>{1}));

    found.clear();
    index.FindAll("alphz", found); // between two stored keys
    index.FindAll("zzz", found);
    EXPECT_TRUE(found.empty());
}

TEST_F(IndexTest, RemoveShortensTheFileAndRenumberLowersLaterRecords)
{
    // The table has no records in this test, so Remove and Renumber have only the numbers in the
    // file to work with.
    WriteFileBytes(IndexPath(), ParseHex("03000000 05000000 09000000"));
    Index index(table_, IndexPath());
    index.Remove(5);
    EXPECT_EQ(ToHex(ReadFileBytes(IndexPath())), ToHex(ParseHex("03000000 09000000")));
    // Remove took out the entry and left 9 as it was; Renumber closes the gap in the numbering, so
    // 9 becomes 8 while 3, below 5, stays.
    index.Renumber(5);
    EXPECT_EQ(ToHex(ReadFileBytes(IndexPath())), ToHex(ParseHex("03000000 08000000")));
    index.Remove(7); // not there
    EXPECT_EQ(index.GetCount(), 2);

    index.Clear();
    EXPECT_FALSE(std::filesystem::exists(IndexPath()));
}

TEST_F(IndexTest, DamagedFilesAreRebuiltOnLoading)
{
    std::vector<std::string> keys;
    // The first letters run backwards from z0 to a25 and start again at z26, so record order is
    // not key order and a rebuild has to sort.
    for (int i = 0; i < 40; ++i)
        keys.push_back(std::string(1, static_cast<char>('z' - (i % 26))) + std::to_string(i));
    AddRecords(keys);
    MarkDeleted(3);

    std::string outOfRange = ParseHex("00000000 28000000"); // 40 among 40 records
    // Ten bytes: two whole entries and half of a third.
    std::string shortFile = ParseHex("00000000 01000000 0200");
    for (const std::string& damaged : {outOfRange, shortFile}) {
        WriteFileBytes(IndexPath(), damaged);
        {
            IndexInMem copy(table_, IndexPath());
            copy.Reload();
            const std::vector<std::int32_t>& entries = copy.Entries();
            // 40 records less the deleted record 3, which a rebuild leaves out.
            ASSERT_EQ(entries.size(), 39u);
            EXPECT_EQ(std::count(entries.begin(), entries.end(), 3), 0);
            std::vector<int> found;
            copy.FindAll("Z26", found);
            EXPECT_EQ(found, (std::vector<int>{26}));
        }
        // Looked at after the copy is gone: the rebuilt index has replaced the damaged file, with
        // 39 entries of 4 bytes, 156 in all.
        EXPECT_EQ(ReadFileBytes(IndexPath()).size(), 39u * 4);
    }
}

TEST_F(IndexTest, InMemoryRemoveRenumbersAndSavesOnlyWhenChanged)
{
    AddRecords({"a", "b", "c"});
    WriteFileBytes(IndexPath(), ParseHex("02000000 00000000 01000000")); // kept in file order
    {
        IndexInMem copy(table_, IndexPath());
        copy.Reload();
        // The order c, a, b is wrong for the keys, but every number is in range and the length
        // fits, so Reload takes the file as it is.
        EXPECT_EQ(copy.Entries(), (std::vector<std::int32_t>{2, 0, 1}));
        // With the file gone, a save by the copy's destructor would show, as it would create the
        // file again.
        std::filesystem::remove(IndexPath());
    }
    EXPECT_FALSE(std::filesystem::exists(IndexPath())) << "unchanged copy wrote its file";

    WriteFileBytes(IndexPath(), ParseHex("00000000 01000000 02000000"));
    {
        IndexInMem copy(table_, IndexPath());
        copy.Reload();
        // One call does what Remove and Renumber do separately on the other index: 0, 1, 2 loses
        // the 1, and the 2 becomes 1.
        copy.Remove(1);
    }
    EXPECT_EQ(ToHex(ReadFileBytes(IndexPath())), ToHex(ParseHex("00000000 01000000")));
}

} // namespace

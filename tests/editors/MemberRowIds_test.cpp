// The rows of the Subscribers page read a page of stored ids at a time: every row still shows
// its member in ascending id order, finds and deletes far down the list land on the right rows,
// and members gone from the store since the count shorten the rows instead of showing wrong ids.
#include "editors/MemberRowIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Stored ids 10, 20, 30, ...; counts the reads.
struct FakeStore {
    std::vector<std::int32_t> ids;
    int reads = 0;

    explicit FakeStore(int count)
    {
        for (int i = 1; i <= count; ++i)
            ids.push_back(i * 10);
    }
    MemberRowIds::ReadStored Reader()
    {
        return [this](std::int32_t afterId, int limit) {
            ++reads;
            auto first = std::upper_bound(ids.begin(), ids.end(), afterId);
            auto last = first + std::min<std::ptrdiff_t>(limit, ids.end() - first);
            return std::vector<std::int32_t>(first, last);
        };
    }
};

TEST(MemberRowIds, OpeningReadsOnePageAndFarRowsReadOnDemandInOrder)
{
    FakeStore store(100000);
    MemberRowIds rows;
    rows.Reset(store.Reader());
    EXPECT_EQ(store.reads, 1);
    EXPECT_FALSE(rows.IsCounted());
    EXPECT_EQ(rows.Count(), 256);
    EXPECT_EQ(rows.At(39), 400);
    rows.SetStoredCount(100000);
    EXPECT_EQ(rows.Count(), 100000);
    EXPECT_EQ(store.reads, 1);
    for (int row : {0, 255, 256, 4095, 99999})
        EXPECT_EQ(rows.At(row), (row + 1) * 10) << row;
    EXPECT_LE(store.reads, 12);
    EXPECT_EQ(rows.At(100000), 0);
    EXPECT_EQ(rows.At(-1), 0);
}

TEST(MemberRowIds, AListShorterThanAPageIsCountedByItsFirstRead)
{
    for (int count : {0, 1, 255}) {
        FakeStore store(count);
        MemberRowIds rows;
        rows.Reset(store.Reader());
        EXPECT_TRUE(rows.IsCounted()) << count;
        EXPECT_EQ(rows.Count(), count);
    }
}

TEST(MemberRowIds, RowOfFindsStoredAndAddedIdsAndNothingElse)
{
    FakeStore store(5000);
    MemberRowIds rows;
    rows.Reset(store.Reader());
    rows.SetStoredCount(5000);
    rows.Add(-1);
    rows.Add(-2);
    const struct {
        std::int32_t id;
        int row;
    } cases[] = {{10, 0}, {45000, 4499}, {50000, 4999}, {-2, 5001}, {-1, 5000},
                 {15, -1}, {50010, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(rows.RowOf(c.id), c.row) << c.id;
    EXPECT_EQ(rows.At(5001), -2);
}

TEST(MemberRowIds, MembersGoneOrAddedSinceTheCountLeaveTheRowsTrue)
{
    FakeStore store(1000);
    MemberRowIds rows;
    rows.Reset(store.Reader());
    rows.SetStoredCount(1000);
    store.ids.erase(store.ids.begin() + 500, store.ids.begin() + 510);
    EXPECT_EQ(rows.At(600), 6110);
    EXPECT_EQ(rows.At(995), 0);
    EXPECT_EQ(rows.Count(), 990);

    FakeStore growing(1000);
    MemberRowIds counted;
    counted.Reset(growing.Reader());
    counted.SetStoredCount(1000);
    growing.ids.push_back(20000);
    EXPECT_EQ(counted.RowOf(20000), -1);
    EXPECT_EQ(counted.Count(), 1000);
}

TEST(MemberRowIds, EraseReadsEverythingThenDropsStoredAndAddedRows)
{
    FakeStore store(3000);
    MemberRowIds rows;
    rows.Reset(store.Reader());
    rows.Add(-1);
    rows.EraseIf([](std::int32_t id) { return id == 20 || id == 29990 || id == -1; });
    EXPECT_TRUE(rows.IsCounted());
    EXPECT_EQ(rows.Count(), 2998);
    EXPECT_EQ(rows.At(0), 10);
    EXPECT_EQ(rows.At(1), 30);
    EXPECT_EQ(rows.At(2997), 30000);
    EXPECT_EQ(rows.RowOf(30000), 2997);
    EXPECT_EQ(rows.At(2998), 0);
}

} // namespace

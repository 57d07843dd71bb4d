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
            idsRead += last - first;
            return std::vector<std::int32_t>(first, last);
        };
    }
    MemberRowIds::ReadStoredSkipping SkippingReader()
    {
        return [this](std::int32_t afterId, bool fromEnd, int skip, int limit) {
            ++reads;
            std::vector<std::int32_t> page;
            if (fromEnd) {
                auto end = std::upper_bound(ids.begin(), ids.end(), afterId);
                for (auto at = end - std::min<std::ptrdiff_t>(skip, end - ids.begin());
                     at != ids.begin() && int(page.size()) < limit;)
                    page.push_back(*--at);
            } else {
                auto at = std::upper_bound(ids.begin(), ids.end(), afterId);
                at += std::min<std::ptrdiff_t>(skip, ids.end() - at);
                for (; at != ids.end() && int(page.size()) < limit; ++at)
                    page.push_back(*at);
            }
            idsRead += std::ptrdiff_t(page.size());
            return page;
        };
    }
    std::ptrdiff_t idsRead = 0;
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
    EXPECT_EQ(rows.At(100000), MemberRowIds::kNoId);
    EXPECT_EQ(rows.At(-1), MemberRowIds::kNoId);
}

// A jump to the end of a counted list, or into its middle, reads a window of ids around the row,
// not every id before it; the rows are those of the count even when the store changed since.
TEST(MemberRowIds, AJumpFarPastTheRowsReadReadsOnlyAWindowAroundIt)
{
    FakeStore store(1000000);
    MemberRowIds rows;
    rows.Reset(store.Reader(), store.SkippingReader());
    rows.SetStoredCount(1000000, 10000000);
    store.ids.push_back(10000010); // stored by another process after the count
    for (int row : {999999, 999998, 999744, 500000, 500255, 300})
        EXPECT_EQ(rows.At(row), (row + 1) * 10) << row;
    EXPECT_LE(store.idsRead, 8 * 256) << "windows, not every id before them";
    EXPECT_EQ(rows.RowOf(5000000), 499999) << "a find reads up to its row";
    EXPECT_EQ(rows.At(499999), 5000000);

    FakeStore shrunk(100000);
    MemberRowIds gone;
    gone.Reset(shrunk.Reader(), shrunk.SkippingReader());
    gone.SetStoredCount(100000, 1000000);
    shrunk.ids.erase(shrunk.ids.end() - 100, shrunk.ids.end() - 90);
    EXPECT_EQ(gone.At(99999), 1000000);
    for (int row = 99744; row < 100000; ++row) {
        const std::int32_t id = gone.At(row);
        EXPECT_TRUE(id == MemberRowIds::kNoId || std::binary_search(shrunk.ids.begin(), shrunk.ids.end(), id))
            << "row " << row << " shows a member gone since the count";
    }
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

// An older or hand-made file may hold a member under id 0: it is the first row, read, found and
// windowed like any other.
TEST(MemberRowIds, AMemberStoredUnderIdZeroIsTheFirstRow)
{
    FakeStore store(20000);
    store.ids.insert(store.ids.begin(), 0);
    MemberRowIds rows;
    rows.Reset(store.Reader(), store.SkippingReader());
    EXPECT_EQ(rows.At(0), 0);
    EXPECT_EQ(rows.RowOf(0), 0);
    EXPECT_EQ(rows.At(1), 10);

    MemberRowIds jumped; // counted, a jump far down reads a window around its row
    jumped.Reset(store.Reader(), store.SkippingReader());
    jumped.SetStoredCount(20001, 200000);
    EXPECT_EQ(jumped.At(20000), 200000);
    EXPECT_EQ(jumped.At(10000), 100000);
    EXPECT_EQ(jumped.RowOf(0), 0);

    MemberRowIds searched; // a search's pass from the store's first id on
    searched.Reset(store.Reader());
    searched.SetStoredCount(20001);
    searched.TakeRead(std::vector<std::int32_t>(store.ids.begin(), store.ids.begin() + 1000));
    EXPECT_EQ(searched.RowOf(0), 0);
    EXPECT_EQ(searched.At(999), 9990);
}

// Ids that a search read from the store's first on become the rows they are, without a read of
// the rows' own, and none once every row is read (past the count: below).
TEST(MemberRowIds, IdsReadByASearchAreTakenAsTheRowsTheyAre)
{
    FakeStore store(5000);
    const std::vector<std::int32_t> firstThousand(store.ids.begin(), store.ids.begin() + 1000);
    MemberRowIds rows;
    rows.Reset(store.Reader());
    rows.SetStoredCount(5000);
    rows.TakeRead(firstThousand);
    EXPECT_EQ(rows.RowOf(10000), 999);
    EXPECT_EQ(rows.At(999), 10000);
    EXPECT_EQ(store.reads, 1);
    EXPECT_EQ(rows.At(1000), 10010) << "the rows after them are read as ever";

    MemberRowIds uncounted;
    uncounted.Reset(store.Reader());
    uncounted.TakeRead(firstThousand);
    EXPECT_FALSE(uncounted.IsCounted());
    EXPECT_EQ(uncounted.Count(), 1000);

    FakeStore erased(300);
    MemberRowIds complete;
    complete.Reset(erased.Reader());
    complete.EraseIf([](std::int32_t id) { return id == 20; });
    complete.TakeRead(erased.ids);
    EXPECT_EQ(complete.Count(), 299);
    EXPECT_EQ(complete.At(1), 30);
}

TEST(MemberRowIds, MembersGoneOrAddedSinceTheCountLeaveTheRowsTrue)
{
    FakeStore store(1000);
    MemberRowIds rows;
    rows.Reset(store.Reader());
    rows.SetStoredCount(1000);
    store.ids.erase(store.ids.begin() + 500, store.ids.begin() + 510);
    EXPECT_EQ(rows.At(600), 6110);
    EXPECT_EQ(rows.At(995), MemberRowIds::kNoId);
    EXPECT_EQ(rows.Count(), 990);

    FakeStore growing(1000);
    MemberRowIds counted;
    counted.Reset(growing.Reader());
    counted.SetStoredCount(1000);
    growing.ids.push_back(20000);
    EXPECT_EQ(counted.RowOf(20000), -1);
    EXPECT_EQ(counted.Count(), 1000);
    counted.TakeRead(growing.ids); // a search's, which saw the member stored since
    EXPECT_EQ(counted.Count(), 1000);
    EXPECT_EQ(counted.RowOf(20000), -1);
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
    EXPECT_EQ(rows.At(2998), MemberRowIds::kNoId);
}

// Added ids are kept as runs of ids counting down; runs broken by gaps, cut by KeepAdded and
// thinned by EraseIf answer as the plain sequence does.
TEST(MemberRowIds, AddedRowsAnswerAsThePlainSequenceOfIds)
{
    FakeStore store(3);
    MemberRowIds rows;
    rows.Reset(store.Reader());
    std::vector<std::int32_t> plain;
    auto add = [&](std::int32_t id) {
        rows.Add(id);
        plain.push_back(id);
    };
    for (std::int32_t id = -10000; id > -10005; --id)
        add(id);
    add(-10007); // a gap: members deleted in between
    add(-10008);
    add(-10003); // an id again after others (a re-registered member)
    for (std::int32_t id = -10009; id > -10012; --id)
        add(id);
    auto expectSame = [&](const char* step) {
        ASSERT_EQ(rows.AddedCount(), plain.size()) << step;
        ASSERT_EQ(rows.Count(), 3 + static_cast<int>(plain.size())) << step;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(rows.AddedAt(i), plain[i]) << step << " " << i;
            EXPECT_EQ(rows.At(3 + static_cast<int>(i)), plain[i]) << step << " " << i;
        }
        for (std::int32_t id : {-10000, -10003, -10006, -10008, -10011, -10012, 20}) {
            auto at = std::find(plain.begin(), plain.end(), id);
            const int expected = id > 0  ? 1
                                 : at == plain.end() ? -1
                                                     : 3 + static_cast<int>(at - plain.begin());
            EXPECT_EQ(rows.RowOf(id), expected) << step << " " << id;
        }
    };
    expectSame("added");
    rows.EraseIf([](std::int32_t id) { return id == -10001 || id == -10009; });
    std::erase_if(plain, [](std::int32_t id) { return id == -10001 || id == -10009; });
    expectSame("erased");
    rows.KeepAdded(5);
    plain.resize(5);
    expectSame("kept");
    add(-10020);
    expectSame("added again");
}

} // namespace

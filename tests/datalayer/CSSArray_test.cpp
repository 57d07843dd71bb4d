/*
 * Checks CSSArray as a typed view of a table file: records are handles that read and write the
 * file, and the store mutex orders access between threads and processes. Two small record classes
 * supply the column layout and the Reset hook that the array needs. The first tests append, copy,
 * delete and pack in one process. The later ones use threads and forked children to hold the
 * mutex, or to write to the same file while the parent has it open. A child leaves through _exit,
 * so it runs neither the destructors of inherited objects nor the rest of the test program.
 */
#include "datalayer/CSSArray.h"

#include "datalayer/CSSItem.h"
#include "support/ForkedHolder.h"
#include "support/TestSupport.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace DataLayer;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The array takes the column layout from the static GetColumnDescriptors and calls Reset on a new
// record when Append is given true. Delete ends up in OnDelete, which is counted here.
class CTestRecord : public CSSItem {
public:
    using CSSItem::CSSItem;

    static const ColumnDescriptor* GetColumnDescriptors()
    {
        // The second column stores its integer as text. Eleven characters are enough for the
        // longest 32-bit value, "-2147483648".
        static const ColumnDescriptor columns[] = {
            {columnText, 16, 512, ""}, {columnText, 11, 512, ""}, {0, 0, 0, ""}};
        return columns;
    }
    void Reset()
    {
        SetField1("fresh");
        SetIntField2(7);
    }

    // Shared by all records of the class and not reset between tests, so a test has to compare
    // against the value it saw before.
    static inline std::atomic<int> deletions{0};

protected:
    void OnDelete() override { ++deletions; }
};

using CTestRecords = CSSArray<CTestRecord>;
using CTestRecords = CSSArray<CTestRecord>;

// Has nothing to reset: the counter column is numbered by the append itself, which makes GetId a
// direct view of the number given out.
class CCountedRecord : public CSSItem {
public:
    using CSSItem::CSSItem;

    static const ColumnDescriptor* GetColumnDescriptors()
    {
        static const ColumnDescriptor columns[] = {{columnCounter, 4, 512, ""}, {0, 0, 0, ""}};
        return columns;
    }
    void Reset() {}
    int GetId() { return GetIntField(1); }
};

fs::path NewTablePath()
{
    return testsupport::MakeScratchFolder("array") / "1.ACL";
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(CSSArray, RecordsAreHandlesOnTheFile)
{
    CTestRecords records(NewTablePath(), false, nullptr);
    EXPECT_EQ(records.Append(true), 0);
    EXPECT_EQ(records.Append(false), 1);
    CTestRecord first = records.GetAt(0);
    EXPECT_EQ(first.GetField1(), "fresh");
    EXPECT_EQ(first.GetIntField2(), 7);
    EXPECT_EQ(records.GetAt(1).GetField1(), "");

    // The copy works on the same file, so a write through it is visible through the original.
    // Handles taken from the two arrays compare equal when they stand for the same record.
    CTestRecords copy(records);
    copy.GetAt(1).SetIntField2(-12);
    EXPECT_EQ(records.GetAt(1).GetField2(), "-12");
    EXPECT_TRUE(copy.GetAt(0) == first);
    EXPECT_FALSE(copy.GetAt(1) == first);
}

TEST(CSSArray, DeleteMarksTheRecordUntilPackRemovesIt)
{
    CTestRecords records(NewTablePath(), false, nullptr);
    for (int i = 0; i < 3; ++i)
        records.Append(true);
    records.GetAt(2).SetField1("last");
    int deletionsBefore = CTestRecord::deletions;
    records.GetAt(1).Delete();
    EXPECT_EQ(CTestRecord::deletions, deletionsBefore + 1);
    EXPECT_TRUE(records.GetAt(1).IsDeleted());
    // A deleted record keeps its place and still counts. Pack then closes the gap, and the record
    // at index 2 moves to index 1.
    EXPECT_EQ(records.GetCount(), 3);
    records.Pack();
    ASSERT_EQ(records.GetCount(), 2);
    EXPECT_EQ(records.GetAt(1).GetField1(), "last");
}

TEST(CSSArray, RemoveAllLeavesAnUsableEmptyTable)
{
    auto path = NewTablePath();
    {
        CTestRecords records(path, false, nullptr);
        for (int i = 0; i < 3; ++i)
            records.Append(true);
        records.RemoveAll();
        EXPECT_EQ(records.GetCount(), 0);
        // Just the 100-byte header is left; the file itself goes when the array is destroyed at
        // the end of this scope.
        EXPECT_EQ(fs::file_size(path), 100u);
    }
    EXPECT_FALSE(fs::exists(path)) << "an empty table is deleted when closed";

    CTestRecords records(path, false, nullptr);
    records.Append(true);
    // This time the array stays open after RemoveAll, so the append has to work on the emptied
    // file without a new opening.
    records.RemoveAll();
    records.Append(false);
    records.GetAt(0).SetField1("after");
    EXPECT_EQ(records.GetCount(), 1);
    EXPECT_EQ(records.GetAt(0).GetField1(), "after");
}

TEST(CSSArray, OpenWaitsWhileAnotherProcessHoldsTheStoreMutex)
{
    auto path = NewTablePath();
    // The mutex is created on the heap and handed back still locked. One in a local variable would
    // be destroyed when the lambda returns.
    HoldingChild holder([] {
        auto mutex = std::make_unique<StoreMutex>();
        mutex->lock();
        return mutex;
    });
    ASSERT_TRUE(holder.Holds());
    // The other process lets go once the opening waits for it.
    bool waited = false;
    bool holderExited = false;
    // Releasing needs a thread of its own, because the constructor below blocks this one until the
    // holder lets go.
    std::thread release([&] {
        waited = WaitForALockWaiter();
        holderExited = holder.Release();
    });
    CTestRecords records(path, false, nullptr);
    // Both flags are written by the other thread, so they may be read only after the join.
    release.join();
    EXPECT_TRUE(waited) << "the opening did not wait for the store mutex";
    EXPECT_TRUE(holderExited);
    records.Append(true);
    EXPECT_EQ(records.GetCount(), 1);
}

TEST(CSSArray, OpenGivesUpAfterFiveSecondsOfAttempts)
{
    auto blocker = testsupport::MakeScratchFolder("array") / "not-a-folder";
    testsupport::WriteFileBytes(blocker, "");
    // A path below a regular file fails with ENOTDIR on each attempt, so the opening has to use up
    // its full time before it throws.
    auto path = blocker / "2.ACL";
    auto start = std::chrono::steady_clock::now();
    try {
        CTestRecords records(path, false, nullptr);
        FAIL() << "opened a file below a regular file";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(), "Error opening file \"" + path.string() + "\"");
        EXPECT_EQ(error.GetErrorCode(), ENOTDIR);
    }
    double elapsed = SecondsSince(start);
    // The lower bound leaves a little slack for timing, the upper one leaves room for a slow
    // machine.
    EXPECT_GE(elapsed, 4.9);
    EXPECT_LT(elapsed, 9.0);
}

TEST(CSSArray, TheStoreMutexNestsInOneThreadAndExcludesOthers)
{
    CTestRecords records(NewTablePath(), false, nullptr);
    records.Append(true);
    // Uses a StoreMutex object of its own in a second thread, which shows that separate objects
    // stand for one lock. The 50 ms limit turns a held mutex into a result of false instead of a
    // hang.
    auto otherThreadGetsTheMutex = [] {
        bool got = false;
        std::thread other([&] {
            StoreMutex mutex;
            got = mutex.try_lock_for(50ms);
            if (got)
                mutex.unlock();
        });
        other.join();
        return got;
    };
    {
        std::lock_guard outer(records.GetMutex());
        CTestRecord record = records.GetAt(0);
        std::lock_guard inner(record.GetMutex());
        record.SetField1("nested"); // takes the mutex a third time
        EXPECT_EQ(record.GetField1(), "nested");
        EXPECT_FALSE(otherThreadGetsTheMutex());
    }
    // The inner and outer guards have both ended here. If one nested lock were not matched by an
    // unlock, the other thread would still be shut out.
    EXPECT_TRUE(otherThreadGetsTheMutex());
}

TEST(CSSArray, WritesOfAnotherProcessAreSeenOnceItReleasesTheMutex)
{
    auto path = NewTablePath();
    CTestRecords records(path, false, nullptr);
    records.Append(true);
    CTestRecord record = records.GetAt(0);
    {
        std::lock_guard lock(records.GetMutex());
        EXPECT_EQ(record.GetField1(), "fresh"); // now in the table's record buffer
    }
    pid_t writer = fork();
    if (writer == 0) {
        // The child opens the file itself rather than using the inherited array, so the parent's
        // buffer has no part in the write. Its exit code tells whether it could read its own
        // change back.
        CTestRecords own(path, false, nullptr);
        own.GetAt(0).SetField1("changed");
        _exit(own.GetAt(0).GetField1() == "changed" ? 0 : 1);
    }
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The record was buffered as "fresh" before the fork. The mutex has been released since, so
    // the read must go back to the file.
    EXPECT_EQ(record.GetField1(), "changed");
}

TEST(CSSArray, AParentAndItsChildAppendingToOneFileNeverShareAnId)
{
    constexpr int perProcess = 200;
    auto path = NewTablePath();
    CSSArray<CCountedRecord> records(path, false, nullptr); // the child inherits it, counter 0
    // The pipe is a starting gate: the child blocks in read until the parent sends a byte, so that
    // neither side finishes its appends before the other begins.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    if (child == 0) {
        char byte = 0;
        (void)!read(go[0], &byte, 1);
        for (int i = 0; i < perProcess; ++i)
            records.Append(false);
        _exit(0);
    }
    (void)!write(go[1], "x", 1); // both append at once, taking turns at the store mutex
    for (int i = 0; i < perProcess; ++i)
        records.Append(false);
    int status = 0;
    waitpid(child, &status, 0);
    close(go[0]);
    close(go[1]);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Held over the whole check, so that the count and the records come from one state of the
    // file.
    std::lock_guard lock(records.GetMutex());
    ASSERT_EQ(records.GetCount(), 2 * perProcess);
    std::set<int> ids;
    for (int i = 0; i < records.GetCount(); ++i)
        ids.insert(records.GetAt(i).GetId());
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(2 * perProcess)) << "an id was given twice";
    EXPECT_EQ(*ids.begin(), 1);
    // 400 different ids with a smallest of 1 and a largest of 400 can only be 1 to 400, so no
    // number was skipped either.
    EXPECT_EQ(*ids.rbegin(), 2 * perProcess);
}

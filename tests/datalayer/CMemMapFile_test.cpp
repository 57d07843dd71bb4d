/*
 * Checks a file mapped into memory whose view is handed out under a named mutex. A caller opens
 * the file, takes the view with Lock, changes bytes through it and gives it back with Unlock; Open
 * reports failure by its result and Lock by a null pointer. The last test holds the mutex in a
 * second process to show that the lock works across processes.
 */
#include "datalayer/CMemMapFile.h"

#include "TraceCapture.h"
#include "support/ForkedHolder.h"
#include "support/TestSupport.h"
#include "utility/process/NamedMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using datalayertest::TraceOf;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

TEST(CMemMapFile, RefusesMissingAndEmptyFiles)
{
    auto folder = testsupport::MakeScratchFolder("map");
    CMemMapFile file;
    std::string trace = TraceOf([&] { EXPECT_FALSE(file.Open(folder / "missing.idx")); });
    EXPECT_NE(trace.find("CMemMapFile.cpp ("), std::string::npos) << trace;
    // Error 2 is the Windows code for a file that was not found, and the trace keeps that wording
    // on this platform too.
    EXPECT_NE(trace.find("): Failed in call to CreateFile, GetLastError returned 2\n"),
              std::string::npos)
        << trace;

    WriteFileBytes(folder / "empty.idx", "");
    trace = TraceOf([&] { EXPECT_FALSE(file.Open(folder / "empty.idx")); });
    EXPECT_EQ(trace, "") << "an empty file is refused without a trace";
    // After a refused Open there is no view to hand out, so Lock gives null.
    EXPECT_EQ(file.Lock(0), nullptr);
}

TEST(CMemMapFile, ChangesThroughTheViewReachTheFile)
{
    auto path = testsupport::MakeScratchFolder("map") / "members.idx";
    WriteFileBytes(path, "hello");
    CMemMapFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetFileSize(), 5u);
    auto* view = static_cast<char*>(file.Lock(CMemMapFile::infiniteTimeout));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::memcmp(view, "hello", 5), 0);
    view[0] = 'j';
    EXPECT_TRUE(file.Unlock());
    // The first Unlock ended the lock, so a second one has nothing to release and returns false.
    EXPECT_FALSE(file.Unlock());
    // Closed before the file is read back, so the check sees what the mapping left behind. The
    // size stays at 5 bytes.
    file.Close();
    EXPECT_EQ(ReadFileBytes(path), "jello");
}

TEST(CMemMapFile, LockWaitsForTheMutexThatAnotherProcessHolds)
{
    auto path = testsupport::MakeScratchFolder("map") / "members.idx";
    WriteFileBytes(path, "data");
    // The returned pointer keeps the mutex alive, and so locked, until Release. The name must
    // equal the one CMemMapFile uses, or the two would never meet.
    HoldingChild holder([] {
        auto mutex = std::make_unique<NamedMutex>("MUTEX");
        mutex->lock();
        return mutex;
    });
    ASSERT_TRUE(holder.Holds());

    CMemMapFile file;
    ASSERT_TRUE(file.Open(path));
    // With a limited wait the lock gives up and returns null while the other process still holds
    // the mutex.
    EXPECT_EQ(file.Lock(100), nullptr);
    // The other process lets go once the lock waits for it.
    bool waited = false;
    bool holderExited = false;
    // A thread of its own is needed because this one blocks in Lock below. It waits until a waiter
    // is seen before releasing; otherwise Lock might find the mutex free and prove nothing.
    std::thread release([&] {
        waited = WaitForALockWaiter();
        holderExited = holder.Release();
    });
    EXPECT_NE(file.Lock(CMemMapFile::infiniteTimeout), nullptr);
    // Both flags are written by the other thread, so they may be read only after the join.
    release.join();
    EXPECT_TRUE(waited) << "the lock was not waited for";
    EXPECT_TRUE(holderExited);
}

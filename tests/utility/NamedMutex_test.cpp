#include "utility/process/NamedMutex.h"

#include "support/ForkedHolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

TEST(NamedMutex, ExcludesAnotherProcessUntilItDies)
{
    NamedMutex mutex("Quellan.Test.Process");
    mutex.lock(); // the parent's descriptor exists before the fork; the child must not share it
    mutex.unlock();

    // Another process takes it; let go, it dies without unlocking.
    HoldingChild holder([] {
        auto held = std::make_unique<NamedMutex>("Quellan.Test.Process");
        held->lock();
        return held;
    });
    ASSERT_TRUE(holder.Holds());
    EXPECT_FALSE(mutex.try_lock_for(100ms));

    // The holder dies once this thread waits for the lock; the kernel then releases the lock the
    // holder never unlocked.
    bool waited = false;
    bool holderExited = false;
    std::thread release([&] {
        waited = WaitForALockWaiter();
        holderExited = holder.Release();
    });
    mutex.lock();
    release.join();
    mutex.unlock();
    EXPECT_TRUE(waited) << "the lock was not waited for";
    EXPECT_TRUE(holderExited);
}

// A child forked while this process holds the mutex inherits a copy of the owner's thread id; it
// must still not get the mutex.
TEST(NamedMutex, ChildForkedWhileHeldCannotTakeIt)
{
    NamedMutex mutex("Quellan.Test.Forked");
    mutex.lock();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool taken = mutex.try_lock();
        _exit(taken ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    mutex.unlock();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child took a mutex its parent held";
}

TEST(NamedMutex, ExcludesOtherThreadsAndIsRecursiveForItsOwner)
{
    NamedMutex first("Quellan.Test.Threads");
    first.lock();
    first.lock();
    first.unlock();

    std::atomic<bool> otherGotIt{false};
    std::thread other([&] {
        NamedMutex second("Quellan.Test.Threads");
        otherGotIt = second.try_lock_for(50ms);
        if (otherGotIt)
            second.unlock();
    });
    other.join();
    EXPECT_FALSE(otherGotIt) << "still held once by the main thread";

    first.unlock();
    std::thread again([&] {
        NamedMutex second("Quellan.Test.Threads");
        otherGotIt = second.try_lock();
        if (otherGotIt)
            second.unlock();
    });
    again.join();
    EXPECT_TRUE(otherGotIt);
}

TEST(NamedMutex, CountsStayExactUnderContention)
{
    NamedMutex mutex("Quellan.Test.Counter");
    int counter = 0; // deliberately not atomic: the mutex must protect it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                std::lock_guard lock(mutex);
                ++counter;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 2000);
}

TEST(NamedMutex, LockFileNamesAreSafe)
{
    auto path = NamedMutex::LockFilePath("../evil/name");
    EXPECT_EQ(path.parent_path(), testsupport::DataFolder() / "Locks");
    EXPECT_EQ(path.filename(), ".._evil_name.lock");
}

/*
 * Checks how a task on a WaitableThread ends for the thread that waits. Whatever the task throws
 * comes out of Wait as a WaitableThread::Exception carrying its text, and until then Wait keeps
 * calling an idle function: the one passed in, or the pump set for the whole program.
 */
#include "utility/process/WaitableThread.h"

#include "utility/process/WaitPump.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

using namespace std::chrono_literals;

namespace {

// Waits for the task and returns the text of the WaitableThread::Exception thrown, "" for none.
std::string FailureOf(std::function<void()> task)
{
    WaitableThread thread(std::move(task));
    try {
        thread.Wait([] {}, 5ms);
    } catch (const WaitableThread::Exception& error) {
        return error.what();
    }
    return {};
}

} // namespace

TEST(WaitableThread, RethrowsTheWorkersErrorText)
{
    // EACCES is 13, shown as 0xd. A thrown value that is no exception object has no text to pass
    // on and gets a fixed one.
    EXPECT_EQ(FailureOf([] { ThrowZqkException("Cannot import", EACCES); }),
              "Cannot import : (0xd) Permission denied");
    EXPECT_EQ(FailureOf([] { throw std::runtime_error("plain failure"); }), "plain failure");
    EXPECT_EQ(FailureOf([] { throw 7; }), "Unknown error");
    EXPECT_EQ(FailureOf([] {}), "");
}

TEST(WaitableThread, PumpsWhileWaitingAndWaitsOnce)
{
    std::atomic<bool> release{false};
    std::atomic<bool> taskRan{false};
    WaitableThread thread([&] {
        while (!release)
            std::this_thread::yield();
        taskRan = true;
        throw std::runtime_error("late failure");
    });
    int idleCalls = 0;
    EXPECT_THROW(thread.Wait(
                     [&] {
                         // The task spins until the third idle call, so a Wait that did not call
                         // the function repeatedly would never return.
                         if (++idleCalls == 3)
                             release = true;
                     },
                     1ms),
                 WaitableThread::Exception);
    EXPECT_TRUE(taskRan);
    EXPECT_GE(idleCalls, 3) << "the idle function runs until the task ends";
    // The error has been delivered by the first wait and is not thrown again.
    EXPECT_NO_THROW(thread.Wait([] {}, 1ms)) << "a second wait returns at once";
}

TEST(WaitableThread, WaitUsesThePumpTheGuiSets)
{
    std::atomic<int> pumped{0};
    SetWaitPump([&] { ++pumped; });
    std::atomic<bool> release{false};
    WaitableThread thread([&] {
        while (!release)
            std::this_thread::yield();
    });
    std::thread releaser([&] {
        while (pumped < 2)
            std::this_thread::yield();
        release = true;
    });
    thread.Wait();
    releaser.join();
    // The pump refers to a local counter, so it must be removed before the test returns.
    SetWaitPump(nullptr);
    EXPECT_GE(pumped, 2);
}

TEST(WaitableThread, DestroyingWithoutWaitJoinsTheWorker)
{
    std::atomic<bool> finished{false};
    {
        WaitableThread thread([&] {
            std::this_thread::sleep_for(50ms);
            finished = true;
            throw std::runtime_error("dropped");
        });
    }
    // The end of the block waited for the sleeping task, and its error was dropped rather than
    // thrown from the destructor.
    EXPECT_TRUE(finished);
}

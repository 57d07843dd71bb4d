// Signals and waiters: a raise wakes every waiter that follows the signal, whether it comes while
// the waiter waits or before, and is consumed by the wait it ends; a signal nobody follows wakes
// nobody. The waits that must end by a raise have an hour's deadline, so only the raise ends them.
#include "utility/process/WakeSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = WakeWaiter::Clock;

TEST(WakeSignal, ARaiseBeforeTheWaitIsKeptAndConsumedByIt)
{
    WakeSignal signal;
    WakeWaiter waiter({&signal});
    EXPECT_FALSE(waiter.WaitUntil(Clock::now())) << "nothing raised yet";
    signal.Raise();
    signal.Raise();
    EXPECT_TRUE(waiter.WaitUntil(Clock::now() + 1h));
    EXPECT_FALSE(waiter.WaitUntil(Clock::now())) << "both raises ended one wait";
}

TEST(WakeSignal, ARaiseFromAnotherThreadEndsAWaitAtOnce)
{
    WakeSignal signal;
    WakeWaiter waiter({&signal});
    std::promise<void> waiting;
    auto raiser = std::async(std::launch::async, [&] {
        waiting.get_future().wait();
        signal.Raise();
    });
    waiting.set_value();
    EXPECT_TRUE(waiter.WaitUntil(Clock::now() + 1h));
    raiser.get();
}

TEST(WakeSignal, EachWaiterHearsOnlyTheSignalsItFollows)
{
    WakeSignal first;
    WakeSignal second;
    WakeWaiter both({&first, &second});
    WakeWaiter onlyFirst({&first});
    WakeWaiter onlySecond({&second});
    second.Raise();
    EXPECT_TRUE(both.WaitUntil(Clock::now() + 1h));
    EXPECT_TRUE(onlySecond.WaitUntil(Clock::now() + 1h));
    EXPECT_FALSE(onlyFirst.WaitUntil(Clock::now()));
    first.Raise();
    EXPECT_TRUE(both.WaitUntil(Clock::now() + 1h));
    EXPECT_TRUE(onlyFirst.WaitUntil(Clock::now() + 1h));
    EXPECT_FALSE(onlySecond.WaitUntil(Clock::now()));
}

// A waiter that is gone is no longer woken (a raise then touches nothing of it).
TEST(WakeSignal, AWaiterThatEndedIsForgotten)
{
    WakeSignal signal;
    {
        WakeWaiter gone({&signal});
    }
    WakeWaiter staying({&signal});
    signal.Raise();
    EXPECT_TRUE(staying.WaitUntil(Clock::now() + 1h));
}

} // namespace

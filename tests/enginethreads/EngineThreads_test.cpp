// The engine thread list with the main engine thread and its two side threads, their work given
// as fakes: stopping threads that never ran, restarting, how fast a stop ends busy threads, and
// the user's run-now request.
#include "enginethreads/MainThreadImpl.h"

#include "../engine/StatusRecorder.h"
#include "engine/EngineRegistry.h"
#include "engine/RunFlags.h"

#include "support/TestSupport.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds timeout = 60s)
{
    const auto deadline = SteadyClock::now() + timeout;
    while (!condition()) {
        if (SteadyClock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class EngineThreads : public testing::Test {
protected:
    void SetUp() override
    {
        SetStopRequested(false);
        Resume();
        EnableCycles(true);
        SetSettingInt(1, Settings::Service::UsePeriod);
        SetSettingInt(60, Settings::Service::Period);
        // The last full cycle just ended: only a request starts another.
        SetSettingInt(static_cast<std::int32_t>(std::time(nullptr)), Settings::Service::LastCompleted);
        SetSettingInt(0, Settings::Service::SendOnce);
    }
    void TearDown() override
    {
        engine_.StopAll(false);
        Resume();
    }

    // A send loop and job daemon pass that work until the engine stops or pauses them, as the
    // real ones do between units of work.
    void AddMainThread()
    {
        MailCycleWork work;
        work.countMailingLists = [](EngineRegistry&) { return std::size_t{1}; };
        work.downloadNewMail = [this](EngineRegistry&) { return ++fullCycles_, true; };
        work.processNewMessages = [this](EngineRegistry&) { ++processRuns_; };
        SendLoopRun send = [this](bool) {
            ++sendRuns_;
            const int running = ++activeSendLoops_;
            maxActiveSendLoops_ = std::max(maxActiveSendLoops_.load(), running);
            while (!IsAborted())
                std::this_thread::sleep_for(1ms);
            --activeSendLoops_;
            return false;
        };
        JobDaemonPass pass = [this] {
            ++passes_;
            const auto end = SteadyClock::now() + 300ms;
            while (SteadyClock::now() < end && !IsAborted())
                std::this_thread::sleep_for(1ms);
        };
        engine_.Add(std::make_unique<MainThreadImpl>(registry_, work, send, pass));
    }

    StatusRecorder recorder_;
    EngineRegistry registry_;
    Engine engine_;
    std::atomic<int> fullCycles_{0};
    std::atomic<int> processRuns_{0};
    std::atomic<int> sendRuns_{0};
    std::atomic<int> activeSendLoops_{0};
    std::atomic<int> maxActiveSendLoops_{0};
    std::atomic<int> passes_{0};
};

TEST_F(EngineThreads, StopAllOfThreadsNeverStartedPostsStoppedAndClearsTheRequest)
{
    AddMainThread();
    EXPECT_FALSE(engine_.IsAnyRunning());
    engine_.StopAll(true);
    EXPECT_EQ(recorder_.Codes(), std::vector<int>{static_cast<int>(ServerStatus::Stopped)});
    EXPECT_FALSE(IsStopRequested());
    EXPECT_FALSE(engine_.IsAnyRunning());
}

TEST_F(EngineThreads, RestartTwiceStopsTheFirstRunBeforeTheSecondStarts)
{
    AddMainThread();
    engine_.Restart(false);
    ASSERT_TRUE(WaitUntil([&] { return sendRuns_ >= 1 && passes_ >= 1; }));
    engine_.Restart(false);
    EXPECT_TRUE(engine_.IsAnyRunning());
    ASSERT_TRUE(WaitUntil([&] { return sendRuns_ >= 2; }));
    EXPECT_EQ(maxActiveSendLoops_, 1) << "the first engine's send thread was joined first";
    engine_.StopAll(false);
    EXPECT_FALSE(engine_.IsAnyRunning());
    EXPECT_EQ(activeSendLoops_, 0);
    EXPECT_FALSE(IsStopRequested());
}

TEST_F(EngineThreads, StopEndsEveryBusyThreadWithinAboutASecond)
{
    AddMainThread();
    engine_.Restart(false);
    ASSERT_TRUE(WaitUntil([&] { return activeSendLoops_ == 1 && passes_ >= 2; }));
    const auto start = SteadyClock::now();
    engine_.StopAll(false);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start);
    std::printf("stop latency with every thread busy: %lld ms\n", static_cast<long long>(took.count()));
    EXPECT_FALSE(engine_.IsAnyRunning());
    // A hang (a loop that misses the request) would take the side threads' whole work; the
    // bound is loose so that a loaded machine does not fail it.
    EXPECT_LT(took, 3s);
}

TEST_F(EngineThreads, RunNowSendOnlyRunsASendOnlyCycleEvenWhilePaused)
{
    AddMainThread();
    Pause();
    engine_.Restart(false);
    engine_.RunNow(true);
    EXPECT_TRUE(WaitUntil([&] { return processRuns_ >= 1; }));
    EXPECT_EQ(fullCycles_, 0);
    // The processing stage counts while the cycle still runs; the pause comes back at its end.
    EXPECT_TRUE(WaitUntil([&] { return IsPaused(); })) << "the send-only cycle restores the pause";
}

TEST_F(EngineThreads, PausedSideThreadsIdle)
{
    AddMainThread();
    Pause();
    engine_.Restart(false);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(sendRuns_, 0);
    EXPECT_EQ(passes_, 0);
    Resume();
    EXPECT_TRUE(WaitUntil([&] { return sendRuns_ >= 1 && passes_ >= 1; }));
}

TEST_F(EngineThreads, RunNowFullRunsAFullCycle)
{
    AddMainThread();
    engine_.Restart(false);
    engine_.RunNow(false);
    EXPECT_TRUE(WaitUntil([&] { return fullCycles_ >= 1; }));
}

// A thread whose body ends at once, failing when told to; `returned` is set as it ends.
class ShortThread : public EngineThreadImpl {
public:
    ShortThread(bool fail, std::atomic<bool>& returned) : fail_(fail), returned_(returned) {}
    void RunNow(bool) override {}

protected:
    void ThreadMain(Engine&) override
    {
        returned_ = true;
        if (fail_)
            throw std::runtime_error("outbox lost");
    }

private:
    bool fail_;
    std::atomic<bool>& returned_;
};

TEST_F(EngineThreads, AThreadCountsAsRunningUntilStoppedAndItsFailureReachesStopAll)
{
    std::atomic<bool> returned{false};
    engine_.Add(std::make_unique<ShortThread>(false, returned));
    engine_.Restart(false);
    ASSERT_TRUE(WaitUntil([&] { return returned.load(); }));
    EXPECT_TRUE(engine_.IsAnyRunning()) << "the body returned, the thread was not stopped";
    engine_.StopAll(false);
    EXPECT_FALSE(engine_.IsAnyRunning());

    Engine failing;
    failing.Add(std::make_unique<ShortThread>(true, returned));
    failing.Restart(false);
    EXPECT_THROW(failing.StopAll(false), WaitableThread::Exception);
    EXPECT_TRUE(IsStopRequested()) << "the request stays set with the failure";
    EXPECT_TRUE(failing.IsAnyRunning());
    failing.StopAll(false); // the failure was reported once; the worker goes now
    EXPECT_FALSE(failing.IsAnyRunning());
    EXPECT_FALSE(IsStopRequested());
}

} // namespace

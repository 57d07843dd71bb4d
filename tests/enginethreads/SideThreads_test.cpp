// The job daemon thread's handling of failing passes and the send thread's handling of a failing
// send loop.
#include "enginethreads/SideThreads.h"

#include "engine/RunFlags.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

int CountLines(testsupport::LogCapture& log, const std::string& text)
{
    int count = 0;
    for (const std::string& line : log.Taken())
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

class SideThreads : public testing::Test {
protected:
    void SetUp() override
    {
        SetStopRequested(false);
        Resume();
    }
    void TearDown() override { SetStopRequested(false); }
};

TEST_F(SideThreads, AFailingJobDaemonPassIsLoggedOncePerStretchOfFailures)
{
    testsupport::LogCapture log;
    std::atomic<int> passes{0};
    // Fails, fails, succeeds, fails; then the stop is requested.
    std::thread thread([&] {
        JobDaemonThreadMain([&] {
            int pass = ++passes;
            if (pass == 4)
                RequestStop();
            if (pass != 3)
                throw std::runtime_error("jobs.db3 is locked " + std::to_string(pass));
        });
    });
    thread.join();
    EXPECT_EQ(passes, 4);
    EXPECT_EQ(CountLines(log, "The job daemon pass failed: jobs.db3 is locked 1"), 1);
    EXPECT_EQ(CountLines(log, "jobs.db3 is locked 2"), 0) << "the same stretch stays silent";
    EXPECT_EQ(CountLines(log, "The job daemon pass failed: jobs.db3 is locked 4"), 1);
}

TEST_F(SideThreads, AFailingSendLoopIsLoggedAndTheThreadGoesOn)
{
    testsupport::LogCapture log;
    std::atomic<int> runs{0};
    std::thread thread([&] {
        SendThreadMain([&](bool continuous) -> bool {
            EXPECT_TRUE(continuous);
            if (++runs == 2)
                RequestStop();
            throw std::runtime_error("outbox unreadable");
        });
    });
    thread.join();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(CountLines(log, "An error occurred while sending the messages"), 2);
}

// While the engine is paused the job daemon thread sleeps without a pass; the resume wakes it for
// one at once, and the stop ends it at once. Only the events end its waits: a paused thread
// waits an hour, and the test's own waits only guard against a hang.
TEST_F(SideThreads, APausedJobDaemonSleepsUntilTheResumeAndTheStopWakeIt)
{
    Pause();
    std::atomic<int> passes{0};
    std::promise<void> firstPass;
    std::thread thread([&] {
        JobDaemonThreadMain([&] {
            if (++passes == 1)
                firstPass.set_value();
        });
    });
    Resume();
    EXPECT_EQ(firstPass.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    Pause();
    RequestStop();
    thread.join();
    EXPECT_GE(passes, 1);
}

} // namespace

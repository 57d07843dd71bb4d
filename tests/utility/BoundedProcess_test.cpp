// Running a program with its output read back and a bound on its time: what it wrote and its
// code, a program that runs past its bound, one that is stopped (ended with what it started), and
// one that cannot start.
#include "utility/process/BoundedProcess.h"

#include "support/RecordingScript.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kLongEnough = std::chrono::milliseconds(60000);

TEST(BoundedProcess, GivesTheOutputTheWordsAndTheCode)
{
    const std::string tricky = "a b; $(id) `id` \"q\"";
    BoundedRun run = RunBoundedProcess(
        {"sh", "-c", "printf '%s|' \"$@\"; echo 'went wrong' >&2; exit 7", "sh", tricky, ""},
        kLongEnough);
    EXPECT_EQ(run.end, BoundedRun::End::Exited);
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_EQ(run.output, tricky + "||");
    EXPECT_EQ(run.errors, "went wrong\n");

    run = RunBoundedProcess({"sh", "-c", "kill -TERM $$"}, kLongEnough);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM);

    // More than is kept: the program is not held up, and the first part is kept.
    run = RunBoundedProcess({"sh", "-c", "head -c 3000000 /dev/zero"}, kLongEnough);
    EXPECT_EQ(run.end, BoundedRun::End::Exited);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.size(), kMaxCapturedOutput);
    EXPECT_TRUE(run.outputCut);
    run = RunBoundedProcess({"head", "-c", std::to_string(kMaxCapturedOutput), "/dev/zero"},
                            kLongEnough);
    EXPECT_EQ(run.output.size(), kMaxCapturedOutput);
    EXPECT_FALSE(run.outputCut) << "all of it was kept";
}

TEST(BoundedProcess, AProgramPastItsBoundIsEnded)
{
    BoundedRun run = RunBoundedProcess({"sleep", "600"}, 300ms);
    EXPECT_EQ(run.end, BoundedRun::End::TimedOut);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM);
}

// The program starts a child of its own that ignores SIGTERM, and then never ends; once stopped,
// both are gone.
TEST(BoundedProcess, AStoppedProgramEndsWithWhatItStarted)
{
    const auto pidFile = testsupport::MakeScratchFolder("bounded") / "child.pid";
    const std::string script = "sh -c 'trap \"\" TERM; while :; do sleep 1; done' & "
                               "echo $! > \"$0.part\"; mv \"$0.part\" \"$0\"; exec sleep 600";
    std::stop_source stop;
    std::atomic<bool> ended{false};
    std::thread stopper([&] {
        while (!std::filesystem::exists(pidFile) && !ended)
            std::this_thread::sleep_for(10ms);
        stop.request_stop();
    });
    BoundedRun run =
        RunBoundedProcess({"sh", "-c", script, pidFile.string()}, kLongEnough, stop.get_token());
    ended = true;
    stopper.join();
    EXPECT_EQ(run.end, BoundedRun::End::Stopped);
    const std::string child = testsupport::ReadFileBytes(pidFile);
    const std::string childPid = child.substr(0, child.find('\n'));
    // A killed process dies when the kernel next schedules it: a busy machine takes a moment.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (testsupport::ProcessRuns(childPid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(testsupport::ProcessRuns(childPid)) << "the program's child runs on";

    std::stop_source before;
    before.request_stop();
    EXPECT_EQ(RunBoundedProcess({"true"}, kLongEnough, before.get_token()).end,
              BoundedRun::End::Stopped);
}

TEST(BoundedProcess, AProgramThatCannotStartSaysWhy)
{
    BoundedRun run = RunBoundedProcess({"pursuivo-no-such-program", "-list"}, kLongEnough);
    EXPECT_EQ(run.end, BoundedRun::End::NotStarted);
    EXPECT_EQ(run.startError, ENOENT);
    EXPECT_EQ(RunBoundedProcess({}, kLongEnough).end, BoundedRun::End::NotStarted);
}

} // namespace

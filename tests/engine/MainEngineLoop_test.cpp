// The main engine loop and the mail cycle with fake stages: the status codes of whole runs, the
// log lines and settings of the cycle's end, stage failures, stop and pause requests, and the
// classification of failures.
#include "engine/MainEngineLoop.h"

#include "StatusRecorder.h"
#include "engine/EngineRegistry.h"
#include "engine/RunFlags.h"
#include "engine/ServerStatus.h"

#include "support/FixedClock.h"
#include "support/TestSupport.h"
#include "utility/log/LogFile.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Codes = std::vector<int>;

std::string ReadLog()
{
    return testsupport::ReadFileBytes(GetLogFilePath());
}

bool LogHas(const std::string& text)
{
    return ReadLog().find(text) != std::string::npos;
}

class MainLoop : public testing::Test {
protected:
    void SetUp() override
    {
        SetStopRequested(false);
        Resume();
        EnableCycles(true);
        SetSettingInt(1, Settings::Service::UsePeriod);
        SetSettingInt(5, Settings::Service::Period);
        SetSettingInt(0, Settings::Service::LastCompleted); // a full cycle is due
        SetSettingInt(0, Settings::Service::SendOnce);
        TrimLogFile(0);
    }
    void TearDown() override
    {
        SetStopRequested(false);
        Resume();
    }

    // One step of the loop: the recorder stops it at the first idle or paused status.
    Codes RunOnce(MailCycleWork work, std::vector<std::function<void()>> sideThreads = {})
    {
        MainEngineLoop loop(registry_, std::move(work), std::move(sideThreads));
        // On a thread of its own: the loop lowers its thread's priority for good.
        int exitCode = -1;
        std::thread([&] { exitCode = loop.Run(); }).join();
        EXPECT_EQ(exitCode, 0);
        return recorder_.Codes();
    }

    // Fake stages that note that they ran.
    MailCycleWork RecordingWork()
    {
        MailCycleWork work;
        work.countMailingLists = [](EngineRegistry&) { return std::size_t{2}; };
        work.downloadNewMail = [this](EngineRegistry&) { return ran_.push_back("download"), true; };
        work.processNewMessages = [this](EngineRegistry&) { ran_.push_back("process"); };
        work.runFollowUps = [this](EngineRegistry&, const AbortTest& aborted) {
            ran_.push_back("follow-ups");
            return aborted();
        };
        work.removeProcessedMessages = [this](EngineRegistry&) {
            return ran_.push_back("remove"), true;
        };
        work.hangUp = [this](EngineRegistry&) { ran_.push_back("hang up"); };
        return work;
    }

    EngineRegistry registry_; // the fake stages never reach its stores
    StatusRecorder recorder_{
        {static_cast<int>(ServerStatus::Idle), static_cast<int>(ServerStatus::Paused)}};
    std::vector<std::string> ran_;
};

TEST(ServerStatus, NothingIsPostedWithoutASink)
{
    EXPECT_FALSE(PostServerStatus(ServerStatus::Idle));
    StatusRecorder recorder;
    EXPECT_TRUE(PostServerStatus(ServerStatus::MessagesDeleted, 0));
    EXPECT_TRUE(PostServerStatus(12, 3));
    EXPECT_EQ(recorder.Codes(), (Codes{13, 12}));
}

TEST_F(MainLoop, WithoutListsACycleOnlyOpensAndCloses)
{
    EXPECT_EQ(RunOnce(MailCycleWork{}), (Codes{6, 7, 10})) << "no status 1 without lists";
    EXPECT_TRUE(LogHas("Processing started (Pursuivo 4.5.2324 Varden)."));
    EXPECT_TRUE(LogHas("Processing finished.\n"));
    EXPECT_NE(GetSettingInt(Settings::Service::LastCompleted), 0);
    EXPECT_EQ(GetSettingInt(Settings::Service::Status), 0);
}

TEST_F(MainLoop, AFullCycleRunsEveryStageInOrder)
{
    EXPECT_EQ(RunOnce(RecordingWork()), (Codes{1, 2, 3, 14, 5, 6, 7, 10}));
    EXPECT_EQ(ran_,
              (std::vector<std::string>{"download", "process", "follow-ups", "remove", "hang up"}));
}

TEST_F(MainLoop, AFailedStageIsFatalAndTheOthersStillRun)
{
    MailCycleWork work = RecordingWork();
    work.downloadNewMail = [](EngineRegistry&) -> bool {
        throw std::runtime_error("Connection refused by pop.example.com");
    };
    EXPECT_EQ(RunOnce(work), (Codes{1, 2, 3, 14, 5, 8, 7, 10}));
    EXPECT_EQ(ran_, (std::vector<std::string>{"process", "follow-ups", "remove", "hang up"}));
    EXPECT_TRUE(LogHas("[FATAL]       Error downloading new mail: Connection refused by "
                       "pop.example.com\n"))
        << ReadLog();
    EXPECT_TRUE(LogHas("Processing finished. One or more errors or user abort."));
    EXPECT_NE(GetSettingInt(Settings::Service::LastCompleted), 0);
}

TEST_F(MainLoop, AStopDuringDownloadEndsTheCycleAsCompleted)
{
    MailCycleWork work = RecordingWork();
    work.downloadNewMail = [](EngineRegistry&) {
        RequestStop();
        return false; // stopped early
    };
    std::atomic<bool> sideThreadEnded{false};
    recorder_.OnCode([&](int code) {
        if (code == static_cast<int>(ServerStatus::Stopped)) {
            EXPECT_TRUE(sideThreadEnded.load()) << "joined before \"stopped\"";
        }
    });
    auto sideThread = [&] {
        while (!IsStopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sideThreadEnded = true;
    };
    EXPECT_EQ(RunOnce(work, {sideThread}), (Codes{1, 2, 6, 7, 10}));
    EXPECT_EQ(ran_, (std::vector<std::string>{"hang up"}));
    EXPECT_TRUE(LogHas("Processing finished.\n"));
}

TEST_F(MainLoop, AUserCancelRaisedByAStageIsNoFailure)
{
    MailCycleWork work = RecordingWork();
    work.processNewMessages = [](EngineRegistry&) {
        Pause();
        ThrowZqkException("User cancel", 0);
    };
    EXPECT_EQ(RunOnce(work), (Codes{1, 2, 3, 6, 9, 10}));
    EXPECT_TRUE(LogHas("[ERROR]       User cancel\n")) << ReadLog();
    EXPECT_FALSE(LogHas("[FATAL]"));
}

TEST_F(MainLoop, ASendOnlyRequestRunsWhilePausedAndKeepsThePause)
{
    SetSettingInt(static_cast<std::int32_t>(std::time(nullptr)), Settings::Service::LastCompleted);
    SetSettingInt(1, Settings::Service::SendOnce);
    Pause();
    MailCycleWork work = RecordingWork();
    bool pausedDuringCycle = true;
    work.processNewMessages = [&](EngineRegistry&) { pausedDuringCycle = IsPaused(); };

    EXPECT_EQ(RunOnce(work), (Codes{1, 3, 6, 9, 10}));
    EXPECT_FALSE(pausedDuringCycle);
    EXPECT_TRUE(IsPaused());
    EXPECT_EQ(IsSendOnceRequested(), 0);
    EXPECT_EQ(ran_, (std::vector<std::string>{"hang up"}));
}

TEST_F(MainLoop, AFailureOutsideTheStagesLeavesTheCycleOpen)
{
    MailCycleWork work = RecordingWork();
    work.countMailingLists = [](EngineRegistry&) -> std::size_t {
        ThrowZqkException("Error opening mailing lists database.", 0);
    };
    EXPECT_EQ(RunOnce(work), (Codes{7, 10}));
    EXPECT_TRUE(LogHas("[FATAL]       Aborting: Error opening mailing lists database.\n"));
    EXPECT_FALSE(LogHas("Processing finished"));
    EXPECT_EQ(GetSettingInt(Settings::Service::LastCompleted), 0) << "still due";
    EXPECT_EQ(GetSettingInt(Settings::Service::Status), 1);
    EXPECT_TRUE(ran_.empty()) << "no hang-up";
}

// Between its steps the loop sleeps until something happens: with no check due before an hour
// from now, a pause, then a send-only request (a written setting) and then the stop each wake it
// at once. The waits below only guard against a hang.
TEST_F(MainLoop, BetweenStepsTheLoopSleepsUntilARequestOrASwitchWakesIt)
{
    SetSettingInt(static_cast<std::int32_t>(std::time(nullptr)), Settings::Service::LastCompleted);
    StatusRecorder recorder; // records without stopping the loop
    MainEngineLoop loop(registry_, RecordingWork());
    loop.SetNextCheckTime([] { return std::chrono::steady_clock::now() + std::chrono::hours(1); });
    std::thread thread([&] { loop.Run(); });

    const int idle = static_cast<int>(ServerStatus::Idle);
    const int paused = static_cast<int>(ServerStatus::Paused);
    ASSERT_TRUE(recorder.WaitFor(1, idle));
    Pause();
    EXPECT_TRUE(recorder.WaitFor(1, paused));
    Resume();
    EXPECT_TRUE(recorder.WaitFor(2, idle));
    SetSettingInt(1, Settings::Service::SendOnce);
    EXPECT_TRUE(recorder.WaitFor(1, static_cast<int>(ServerStatus::CycleDone)));
    RequestStop();
    thread.join();
    EXPECT_EQ(ran_, (std::vector<std::string>{"process", "hang up"})) << "a send-only cycle";
    EXPECT_EQ(recorder.Codes().back(), static_cast<int>(ServerStatus::Stopped));
}

// What another process or a hand edit writes into the settings raises no signal here: the loop
// finds it at its next look, a second later. The process clock stands at the first second of a
// minute, so the next minute, where the loop looked before, is a whole minute away; the bound
// lies between the two.
TEST_F(MainLoop, ARequestWrittenByAnotherProcessIsFoundAtTheNextLook)
{
    const boost::posix_time::ptime noon(boost::gregorian::date(2026, 3, 2), boost::posix_time::hours(12));
    testsupport::FixedClock clock(noon);
    std::tm local = boost::posix_time::to_tm(noon);
    local.tm_isdst = -1;
    const std::string completed = std::to_string(std::mktime(&local));
    SetSettingInt(std::stoi(completed), Settings::Service::LastCompleted);
    StatusRecorder recorder; // records without stopping the loop
    MainEngineLoop loop(registry_, RecordingWork());
    std::thread thread([&] { loop.Run(); });
    const int idle = static_cast<int>(ServerStatus::Idle);
    ASSERT_TRUE(recorder.WaitFor(1, idle)) << "the first look";

    // Replaced as another process replaces it, with no write of this process.
    std::string settings = testsupport::ReadFileBytes(GetConfigFilePath());
    const std::string stored = "LastCompleted=" + completed;
    ASSERT_NE(settings.find(stored), std::string::npos) << settings;
    settings.replace(settings.find(stored), stored.size(), "LastCompleted=0");
    const std::filesystem::path written = GetConfigFilePath().string() + ".other";
    testsupport::WriteFileBytes(written, settings);
    std::filesystem::rename(written, GetConfigFilePath());

    EXPECT_TRUE(recorder.WaitFor(1, static_cast<int>(ServerStatus::CycleDone), std::chrono::seconds(30)));
    RequestStop();
    thread.join();
    ASSERT_FALSE(ran_.empty());
    EXPECT_EQ(ran_.front(), "download") << "a full cycle";
}

struct FailureCase {
    const char* name;
    std::function<void()> raise;
    bool aborted;
    CycleResult result;
    const char* line; // what the log then holds
};

TEST(HandleEngineException, ClassifiesAndLogsTheFailure)
{
    const std::vector<FailureCase> cases = {
        {"standard", [] { throw std::runtime_error("disk full"); }, false, CycleResult::Failed,
         "[FATAL]       Stage: disk full\n"},
        {"standard while stopping", [] { throw std::logic_error("bad"); }, true,
         CycleResult::Failed, "[FATAL]       Stage: bad\n"},
        {"framework", [] { ThrowZqkException("No route to host", 0); }, false, CycleResult::Failed,
         "[FATAL]       Stage: No route to host\n"},
        {"framework without text", [] { ThrowZqkException("", 0); }, false, CycleResult::Failed,
         "[FATAL]       Stage\n"},
        {"framework while stopping", [] { ThrowZqkException("User cancel", 0); }, true,
         CycleResult::Completed, "[ERROR]       User cancel\n"},
        {"anything else", [] { throw 42; }, false, CycleResult::Failed,
         "[FATAL]       Stage: Unknown exception\n"},
    };
    for (const FailureCase& row : cases) {
        TrimLogFile(0);
        SetStopRequested(row.aborted);
        CycleResult result = CycleResult::RunAgain;
        try {
            row.raise();
        } catch (...) {
            result = HandleEngineException("Stage");
        }
        SetStopRequested(false);
        EXPECT_EQ(result, row.result) << row.name;
        EXPECT_TRUE(LogHas(row.line)) << row.name << "\n" << ReadLog();
    }
}

TEST(HandleEngineException, ThePrefixIsNoFormat)
{
    TrimLogFile(0);
    try {
        throw std::runtime_error("x");
    } catch (...) {
        HandleEngineException("Error processing message uid %s%n%d");
    }
    EXPECT_TRUE(LogHas("Error processing message uid %s%n%d: x\n")) << ReadLog();
}

} // namespace

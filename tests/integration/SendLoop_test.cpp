// The engine's send loop against a real SMTP server (aiosmtpd) on loopback: messages queued in an
// outgoing account go out, each one sent from a list is booked as a "Send" action in that list's
// action log, and the run reports how many went out.
#include "datalayer/CMailingList.h"
#include "engine/RunFlags.h"
#include "engine/TemplateRepository.h"
#include "enginethreads/SendDaemonMessageHandler.h"
#include "enginethreads/SendLoop.h"
#include "senddaemon/SendDaemon.h"
#include "utility/files/DataFolder.h"
#include "utility/process/ThreadCounter.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "support/LogCapture.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using testsupport::SmtpTestServer;
namespace fs = std::filesystem;

namespace {

// Polls every 5 ms for up to 60 seconds. A timeout is returned as false and not reported as a
// failure, so callers can still stop a running loop before the test ends.
bool WaitUntil(const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool Logged(testsupport::LogCapture& log, const std::string& text)
{
    for (const std::string& line : log.Taken())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// With an empty originList neither private field is written and the hint is ignored, which makes a
// message that belongs to no list.
std::string Message(const std::string& to, const std::string& originList, const std::string& hint)
{
    std::string text = "From: List <list@example.test>\nTo: " + to + "\nSubject: Hello " + to + "\n";
    if (!originList.empty())
        text += "X-Zqk-Origin-List-Id: " + originList + "\nX-Zqk-Source-Hint: " + hint + "\n";
    return text + "\nBody\n";
}

class SendLoopIntegration : public testing::Test {
protected:
    void SetUp() override
    {
        std::string missing = SmtpTestServer::MissingReason();
        // A skip leaves SetUp at once and the test body does not run, but TearDown still does,
        // with the daemon not initialized.
        if (!missing.empty())
            GTEST_SKIP() << missing;
        server_ = std::make_unique<SmtpTestServer>();
        ASSERT_TRUE(daemon_.Initialize(folder_ / "Outbox")) << GetLastErrorMessage();
        // The settings below and the messages queued by the tests name the account through
        // account_, so this has to come first.
        ASSERT_TRUE(daemon_.AddAccount(account_)) << GetLastErrorMessage();
        for (const auto& [key, value] :
             std::map<std::string, std::string>{{"SendMethod", "SmtpMessageSender3"},
                                                {"HostName", "127.0.0.1"},
                                                {"Port", std::to_string(server_->Port())},
                                                {"Timeout", "10"}})
            ASSERT_TRUE(daemon_.SetAccountValue(account_, key, value)) << key;
        list_ = std::make_unique<DataLayer::CMailingList>(lists_.GetAt(lists_.Append(true)));
        list_->SetName("News");
        // Message() leaves the origin fields out for an empty id, so without a GUID the booking
        // test would have nothing to match.
        ASSERT_FALSE(list_->GetGuid().empty());
    }
    void TearDown() override
    {
        // The pause flag is shared by the process; a test that ended early must not leave the next
        // one paused.
        Resume();
        daemon_.Uninitialize();
    }

    // Runs the loop continuously until `count` messages went out, then pauses the engine, which
    // ends the run.
    bool SendUntil(int count)
    {
        // RunSendLoop blocks until its run ends, so it gets a thread of its own while this one
        // watches the count.
        auto run = std::async(std::launch::async,
                              [&] { return RunSendLoop(daemon_, handler_, true); });
        bool sent = WaitUntil([&] {
            // Set to zero on each poll, so a call that fills in nothing counts as nothing sent.
            int done = 0;
            daemon_.GetSentCount(done);
            return done >= count;
        });
        // Reached after a timeout too; without the pause the continuous run would not end and
        // get() would block.
        Pause();
        // get() waits for the run to finish. Resuming before that could let the loop miss the
        // pause and carry on.
        EXPECT_FALSE(run.get()) << "a paused run reports the abort";
        Resume();
        return sent;
    }

    // The order of these members matters: lists_ is given templates_, and handler_ is given
    // daemon_, lists_ and threadCounter_, so each is declared after what it uses and destroyed
    // before it.
    fs::path folder_ = testsupport::MakeScratchFolder("sendloop");
    TemplateRepository templates_{folder_ / "messages.db3"};
    DataLayer::CMailingLists lists_{folder_ / "LISTS.CST", false, &templates_, nullptr};
    std::unique_ptr<DataLayer::CMailingList> list_;
    std::unique_ptr<SmtpTestServer> server_;
    SendDaemon::CSendDaemon daemon_;
    CThreadCounter threadCounter_;
    CSendDaemonMessageHandler handler_{daemon_, lists_, threadCounter_};
    std::string account_;
};

TEST_F(SendLoopIntegration, SentMessagesAreBookedToTheirOriginListOnly)
{
    testsupport::LogCapture log(true);
    ASSERT_TRUE(daemon_.QueueMessage(account_, Message("ann@example.test", list_->GetGuid(), "Job 7")));
    ASSERT_TRUE(daemon_.QueueMessage(account_, Message("bob@example.test", "", "")));
    // The origin id is not that of the test's list. The message still goes out and counts towards
    // the three, but it is booked nowhere and the log says its origin is invalid.
    ASSERT_TRUE(daemon_.QueueMessage(
        account_, Message("cy@example.test", "{00000000-0000-0000-0000-000000000000}", "Lost")));

    ASSERT_TRUE(SendUntil(3));
    ASSERT_EQ(server_->Messages().size(), 3u);

    DataLayer::CActions actions = list_->GetActions();
    // Three messages went out and one is booked: the one whose origin id is the list's GUID. Its
    // source is the text of the hint field.
    ASSERT_EQ(actions.GetCount(), 1);
    DataLayer::CAction action = actions.GetAt(0);
    EXPECT_EQ(action.GetEmail(), "ann@example.test");
    EXPECT_EQ(action.GetSource(), "Job 7");
    EXPECT_EQ(action.GetType(), DataLayer::CAction::typeSend);
    EXPECT_GT(action.GetTime(), 0);

    EXPECT_TRUE(Logged(log, "Sent message \"Hello ann@example.test\" from list@example.test to "
                             "ann@example.test (through 127.0.0.1)"));
    EXPECT_TRUE(Logged(log, "Invalid message origin"));
    EXPECT_FALSE(Logged(log, "Sent 3 message (s)")) << "a paused run reports no total";
}

TEST_F(SendLoopIntegration, DebugModeFollowsTheSettingDuringARun)
{
    // Starting from 0 makes the later "True" a result of the change made during the run.
    SetSettingInt(0, Settings::Execution::DebugMode);
    auto run = std::async(std::launch::async, [&] { return RunSendLoop(daemon_, handler_, true); });
    // Returns an empty text if the daemon fills in nothing, which matches neither expected value,
    // so the wait goes on.
    auto value = [&](const char* key) {
        std::string text;
        daemon_.GetAccountValue(account_, key, text);
        return text;
    };
    // Not a fatal check: returning here would skip Pause(), and the future from std::async blocks
    // in its destructor until the run ends.
    EXPECT_TRUE(WaitUntil([&] { return value("DebugMode") == "False"; }));
    SetSettingInt(1, Settings::Execution::DebugMode);
    // The two values are set one after the other.
    EXPECT_TRUE(WaitUntil([&] {
        return value("DebugMode") == "True" && value("DebugModeDir") == GetDataFolder().string();
    }));
    Pause();
    EXPECT_FALSE(run.get());
    // The setting outlives the fixture, so it is put back for the tests that follow.
    SetSettingInt(0, Settings::Execution::DebugMode);
}

// The held-back count is the job store's; here it grows by five while the run goes on.
TEST_F(SendLoopIntegration, AnUnpausedRunEndsAfterTenIdleSecondsAndReportsTheCounts)
{
    testsupport::LogCapture log;
    ASSERT_TRUE(daemon_.QueueMessage(account_, Message("ann@example.test", list_->GetGuid(), "Job 7")));
    // Read by the loop's callback on the run's thread and changed by the test's, hence atomic.
    std::atomic<int> heldBack{4};
    auto run = std::async(std::launch::async, [&] {
        // Stands in for the job store's count. The run reports by how much it grew, not its value:
        // 4 at first and 9 at the end make 5.
        return RunSendLoop(daemon_, handler_, false, [&](int& count) {
            count = heldBack.load();
            return true;
        });
    });
    // The count is raised only once the message has reached the server, when the run is well past
    // its start and has seen the 4.
    EXPECT_TRUE(WaitUntil([&] { return server_->Messages().size() == 1; }));
    heldBack = 9;
    // Blocks through the idle seconds. True means that the run ended by itself, where a paused one
    // gives false.
    EXPECT_TRUE(run.get());
    EXPECT_EQ(server_->Messages().size(), 1u);
    EXPECT_TRUE(Logged(log, "Sent 1 message (s)."));
    EXPECT_TRUE(Logged(
        log, "5 message (s) were not sent because outgoing messages limit has been reached."));
}

} // namespace

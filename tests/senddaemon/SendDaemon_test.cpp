/*
 * Runs a CSendDaemon through its public calls on a scratch outbox whose accounts name one of the
 * test senders in account.cfg, and checks what it reports, stores and leaves on disk. The fixture
 * registers the senders and clears the shared Journal before each test, and shuts the daemon down
 * after it. A typical test writes account folders, initializes the daemon, adds handlers, queues
 * and dispatches. Folders written after Initialize become accounts through AddAccount. Results
 * come back through RecordingHandler, the account values and the .eml files still under the
 * outbox.
 */
#include "RecordingHandler.h"
#include "TestSenders.h"

#include "senddaemon/NortonConflict.h"
#include "senddaemon/OutboxFolders.h"
#include "senddaemon/QueueChanges.h"
#include "senddaemon/SendDaemon.h"

#include "support/TestSupport.h"
#include "utility/files/FileStatus.h"
#include "utility/process/WakeSignal.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace SendDaemon;
using namespace testsenders;
namespace fs = std::filesystem;

namespace {

// Counts through all subfolders, so messages in ".Priority", ".Queue" and ".Blocked" are included.
// A missing folder gives 0; it is tested first because the iterator throws on one.
std::size_t CountEml(const fs::path& folder)
{
    std::size_t count = 0;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            count += entry.path().extension() == ".eml" ? 1 : 0;
    }
    return count;
}

// Writes to disk without telling the daemon: the folder becomes an account at a later Initialize
// or AddAccount. Missing parents, the outbox among them, are created too.
fs::path MakeAccountFolder(const fs::path& outbox, const std::string& id, const std::string& method)
{
    fs::create_directories(outbox / id);
    testsupport::WriteFileBytes(outbox / id / "account.cfg",
                                "[Configuration]\nSendMethod=" + method + "\n");
    return outbox / id;
}

const std::string kMessage = "From: Ann <ann@example.org>\nTo: bob@example.com\nSubject: hi\n\nHello\n";

class SendDaemonTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestSenders();
        // The Journal is one instance for the whole program: deliveries left from an earlier test
        // could satisfy WaitForDeliveries(1) too soon.
        Journal::Instance().Clear();
        // Names the outbox without creating it; some tests call Initialize while it is still
        // absent.
        outbox_ = testsupport::MakeScratchFolder("data") / "Mail" / "Outbox";
    }
    void TearDown() override
    {
        // Opened before Uninitialize, so that a delivery still held at the gate is let go before
        // the daemon shuts down.
        Journal::Instance().OpenGate();
        daemon_.Uninitialize();
    }

    std::string Value(const std::string& id, const char* key)
    {
        std::string value;
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. A
        // failed read marks the test as failed and the caller goes on with the string as it is.
        EXPECT_TRUE(daemon_.GetAccountValue(id, key, value));
        return value;
    }

    fs::path outbox_;
    CSendDaemon daemon_;
};

TEST_F(SendDaemonTest, InitializeLoadsTheAccountFoldersOnly)
{
    MakeAccountFolder(outbox_, "11", kSucceed);
    MakeAccountFolder(outbox_, "22", kSucceed);
    // No account.cfg, so this folder is no account: it must be neither loaded nor given a
    // configuration.
    fs::create_directories(outbox_ / "33");
    ASSERT_TRUE(daemon_.Initialize(outbox_));
    std::vector<std::string> ids;
    ASSERT_TRUE(daemon_.GetAccountIds(ids));
    // Sorted because the order in which the ids are returned is not under test.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"11", "22"}));
    EXPECT_TRUE(fs::exists(outbox_ / "33"));
    EXPECT_FALSE(fs::exists(outbox_ / "33" / "account.cfg"));
    // MakeAccountFolder made none of these; Initialize has to.
    for (const char* special : {".Priority", ".Queue", ".Blocked"})
        EXPECT_TRUE(fs::is_directory(outbox_ / "11" / special)) << special;
    fs::path folder;
    EXPECT_TRUE(daemon_.GetAccountFolder("11", folder));
    EXPECT_EQ(folder, outbox_ / "11");
    EXPECT_FALSE(daemon_.GetAccountFolder("33", folder));
}

TEST_F(SendDaemonTest, AccountsAreAddedByNewIdOrByTheirFolder)
{
    ASSERT_TRUE(daemon_.Initialize(outbox_));
    std::string created;
    // The id is both input and output: passed empty, it comes back as a new id made of digits,
    // with an empty account.cfg on disk.
    ASSERT_TRUE(daemon_.AddAccount(created));
    EXPECT_FALSE(created.empty());
    EXPECT_TRUE(std::all_of(created.begin(), created.end(), [](char c) { return c >= '0' && c <= '9'; }));
    EXPECT_EQ(testsupport::ReadFileBytes(outbox_ / created / "account.cfg"), "");

    std::string again = created;
    ClearLastErrorMessage();
    // Adding an id that is already loaded succeeds and changes nothing: the list still holds one
    // account.
    EXPECT_TRUE(daemon_.AddAccount(again));
    EXPECT_EQ(again, created);
    std::vector<std::string> ids;
    daemon_.GetAccountIds(ids);
    EXPECT_EQ(ids.size(), 1u);

    // Written after Initialize, so the daemon learns of it through AddAccount, which must read the
    // existing account.cfg and not start an empty one.
    MakeAccountFolder(outbox_, "4242", kSucceed);
    std::string existing = "4242";
    ASSERT_TRUE(daemon_.AddAccount(existing));
    EXPECT_EQ(Value("4242", "SendMethod"), kSucceed);
    ASSERT_TRUE(daemon_.SetAccountValue("4242", "HostName", "smtp.example.org"));
    EXPECT_EQ(Value("4242", "HostName"), "smtp.example.org");

    std::string value;
    ClearLastErrorMessage();
    EXPECT_FALSE(daemon_.GetAccountValue("999", "HostName", value));
    EXPECT_NE(GetLastErrorMessage().find("Invalid arguments"), std::string::npos);
    EXPECT_FALSE(daemon_.SetAccountValue("999", "HostName", "x"));
    EXPECT_FALSE(daemon_.QueueMessage("999", kMessage));
}

TEST_F(SendDaemonTest, TheConflictFixKeepsOneMessagePerConnection)
{
    // Not initialized, so it has no server values to read or set.
    CSendDaemon early;
    std::string value;
    EXPECT_FALSE(early.GetServerValue("NortonConflictFix", value));
    EXPECT_FALSE(early.SetServerValue("NortonConflictFix", "True"));

    MakeAccountFolder(outbox_, "1", kSucceed);
    MakeAccountFolder(outbox_, "2", kSucceed);
    ASSERT_TRUE(daemon_.Initialize(outbox_));
    ASSERT_TRUE(daemon_.SetAccountValue("1", "MaxMessagesPerConnection", "10"));
    EXPECT_EQ(Value("1", "MaxMessagesPerConnection"), "10");

    // The value is compared by case: "true" is accepted but leaves the fix off and the limit at
    // 10, while "True" below turns it on.
    ASSERT_TRUE(daemon_.SetServerValue("NortonConflictFix", "true"));
    EXPECT_EQ(Value("1", "MaxMessagesPerConnection"), "10");
    EXPECT_FALSE(daemon_.IsNortonConflictFixOn());

    ASSERT_TRUE(daemon_.SetServerValue("NortonConflictFix", "True"));
    EXPECT_TRUE(daemon_.IsNortonConflictFixOn());
    EXPECT_EQ(Value("1", "MaxMessagesPerConnection"), "1");
    EXPECT_EQ(Value("2", "MaxMessagesPerConnection"), "1");
    // With the fix on, setting 10 still reports success, but the value read back stays 1.
    ASSERT_TRUE(daemon_.SetAccountValue("1", "MaxMessagesPerConnection", "10"));
    EXPECT_EQ(Value("1", "MaxMessagesPerConnection"), "1");

    // The setting Execution/DisableNortonFix keeps the shell from switching it.
    SetSettingInt(1, Settings::Execution::DisableNortonFix);
    ApplyNortonConflictFix(daemon_, false);
    EXPECT_TRUE(daemon_.IsNortonConflictFixOn());
    SetSettingInt(0, Settings::Execution::DisableNortonFix);
    // With the setting back at 0 the same call takes effect, and its false turns the fix off.
    ApplyNortonConflictFix(daemon_, false);
    EXPECT_FALSE(daemon_.IsNortonConflictFixOn());
    EXPECT_FALSE(IsNortonInternetSecurityInstalled());
}

TEST_F(SendDaemonTest, ResultsReachEveryHandlerOnceWhileTheFileExists)
{
    MakeAccountFolder(outbox_, "1", kSucceed);
    MakeAccountFolder(outbox_, "2", kFail);
    MakeAccountFolder(outbox_, "3", kSucceed);
    ASSERT_TRUE(daemon_.Initialize(outbox_));
    RecordingHandler first;
    RecordingHandler second;
    ASSERT_TRUE(daemon_.AddEventHandler(&first));
    ASSERT_TRUE(daemon_.AddEventHandler(&second));
    ClearLastErrorMessage();
    // A handler is held once; refusing the second registration keeps each result to one call per
    // handler.
    EXPECT_FALSE(daemon_.AddEventHandler(&first));
    EXPECT_NE(GetLastErrorMessage().find("Invalid arguments"), std::string::npos);

    EXPECT_FALSE(daemon_.Dispatch());
    EXPECT_EQ(GetLastErrorMessage(), "Nothing to dispatch");
    ASSERT_TRUE(daemon_.QueueMessage("2", kMessage));
    EXPECT_TRUE(daemon_.Dispatch()); // only the second account has work
    ASSERT_TRUE(daemon_.QueuePriorityMessage("1", kMessage));
    ASSERT_TRUE(daemon_.QueueMessage("3", kMessage));
    daemon_.DispatchUntilIdle(true);

    // Accounts 1 and 3 succeed and 2 fails, so each handler holds three results, two of them sent,
    // which matches the sent count of 2 below.
    for (RecordingHandler* handler : {&first, &second}) {
        auto results = handler->Results();
        ASSERT_EQ(results.size(), 3u);
        for (const auto& result : results) {
            EXPECT_EQ(result.sent, result.account != "2") << result.account;
            EXPECT_EQ(result.sender, "ann@example.org");
            EXPECT_EQ(result.recipients, "bob@example.com");
            EXPECT_NE(result.content.find("Subject: hi\r\n"), std::string::npos)
                << "the handler must be able to read the message";
            // The content was read during the callback, yet the file is gone now: it is removed
            // after the handlers have run, for the failed message as well.
            EXPECT_FALSE(fs::exists(result.file));
        }
    }
    int sent = 0;
    daemon_.GetSentCount(sent);
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(CountEml(outbox_), 0u);

    // Every sender thread that served announced its start and its end.
    daemon_.Uninitialize();
    // Read after Uninitialize, when the sender threads have ended; three accounts with one message
    // each make three threads. The handlers stay registered until then, or they would miss the
    // exits.
    EXPECT_EQ(first.ThreadStarts(), 3);
    EXPECT_EQ(first.ThreadExits(), 3);
    ASSERT_TRUE(daemon_.RemoveEventHandler(&first));
    EXPECT_FALSE(daemon_.RemoveEventHandler(&first));
    ASSERT_TRUE(daemon_.RemoveEventHandler(&second));
}

// A message queued by this process, as a plain or a priority message, raises the signal an idle
// send loop waits for; a failed queueing raises nothing.
TEST_F(SendDaemonTest, QueuingAMessageWakesWhoeverWaitsForQueuedMail)
{
    MakeAccountFolder(outbox_, "1", kSucceed);
    ASSERT_TRUE(daemon_.Initialize(outbox_));
    WakeWaiter waiter({&MessageQueuedSignal()});
    const auto now = WakeWaiter::Clock::now;
    EXPECT_FALSE(daemon_.QueueMessage("999", kMessage));
    // A deadline of the present moment makes the wait a poll: it tells whether the signal was
    // raised without blocking the test.
    EXPECT_FALSE(waiter.WaitUntil(now()));
    ASSERT_TRUE(daemon_.QueueMessage("1", kMessage));
    EXPECT_TRUE(waiter.WaitUntil(now()));
    ASSERT_TRUE(daemon_.QueuePriorityMessage("1", kMessage));
    EXPECT_TRUE(waiter.WaitUntil(now()));
}

TEST_F(SendDaemonTest, RemovingAnAccountWaitsForItsSendersThenDeletesTheFolder)
{
    MakeAccountFolder(outbox_, "1", kBlock);
    ASSERT_TRUE(daemon_.Initialize(outbox_));
    RecordingHandler handler;
    daemon_.AddEventHandler(&handler);
    ASSERT_TRUE(daemon_.QueueMessage("1", kMessage));
    ASSERT_TRUE(daemon_.Dispatch());
    // Makes sure that RemoveAccount meets a sender in the middle of a delivery and not a message
    // still waiting in the queue.
    ASSERT_TRUE(Journal::Instance().WaitForDeliveries(1));
    EXPECT_TRUE(daemon_.IsBusy());

    // The blocking delivery gives up when its sender is cancelled; its result is reported while
    // the file exists, before the folder goes.
    ASSERT_TRUE(daemon_.RemoveAccount("1"));
    EXPECT_FALSE(fs::exists(outbox_ / "1"));
    // Needs no further wait, since RemoveAccount returns after the sender has reported.
    auto results = handler.Results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].sent);
    EXPECT_FALSE(results[0].content.empty());
    std::vector<std::string> ids;
    daemon_.GetAccountIds(ids);
    EXPECT_TRUE(ids.empty());
    EXPECT_FALSE(daemon_.Dispatch());
    // The handler is local and is destroyed before TearDown uses the daemon again.
    daemon_.RemoveEventHandler(&handler);
}

TEST_F(SendDaemonTest, QueuedFilesKeepTheirCreationTime)
{
    MakeAccountFolder(outbox_, "1", kSucceed);
    ASSERT_TRUE(daemon_.Initialize(outbox_));
    fs::path drop = testsupport::MakeScratchFolder("drop");
    testsupport::WriteFileBytes(drop / "a.eml", "From: a@example.org\r\nTo: b@example.org\r\n\r\nx\r\n");
    // Well in the past, so a file stamped afresh while being queued could not pass for one that
    // kept its time.
    const std::time_t made = std::time(nullptr) - 5000;
    ASSERT_TRUE(SetFileCreationTimeEx(drop / "a.eml", made));
    ASSERT_TRUE(daemon_.QueueMessageFile("1", drop, true));
    EXPECT_FALSE(fs::exists(drop / "a.eml"));
    // The count also guards the loop below, which would pass without checking anything if no
    // message were found.
    std::size_t count = 0;
    ASSERT_TRUE(GetQueuedMessageCount(outbox_ / "1", count));
    EXPECT_EQ(count, 1u);
    for (const auto& entry : fs::recursive_directory_iterator(outbox_ / "1")) {
        if (entry.path().extension() == ".eml") {
            // Starts at 0, so a failed read shows up as a mismatch with the expected time.
            std::time_t created = 0;
            GetFileCreationTimeEx(entry.path(), created);
            EXPECT_EQ(created, made);
        }
    }
}

} // namespace

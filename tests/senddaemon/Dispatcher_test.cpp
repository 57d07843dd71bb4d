/*
 * Runs a real CDispatcher over an outbox account on disk, with test senders that succeed, fail or
 * block in place of real mail delivery. A test queues message files, starts the dispatcher and
 * calls Dispatch step by step; senders work on threads of their own, note each delivery in the
 * shared Journal, and results reach a recording sink. The tests then compare journal, sink and
 * folders. Since results come from other threads, files may be judged only after the dispatcher is
 * no longer busy, which DispatchUntil sees to.
 */
#include "TestSenders.h"

#include "senddaemon/BatchFolder.h"
#include "senddaemon/Dispatcher.h"
#include "senddaemon/DispatcherEvents.h"
#include "senddaemon/MessageAddresses.h"
#include "senddaemon/OutboxFolders.h"

#include "support/TestSupport.h"
#include "utility/time/Clock.h"
#include "utility/files/FileStatus.h"
#include "utility/log/LogFile.h"
#include "utility/settings/Settings.h"

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/posix_time/conversion.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace SendDaemon;
using namespace testsenders;
namespace fs = std::filesystem;

namespace {

// What the send daemon would hear, with what the handler saw of the file at that moment.
class RecordingDispatcherSink : public IDispatcher_SendMessageEvents {
public:
    // The defaults let a thread event be written as just its kind. fileExisted is taken while the
    // handler runs, since the file may be gone by the time a test looks.
    struct Event {
        std::string kind;
        std::string account = "";
        std::string file = "";
        std::string sender = "";
        std::string recipients = "";
        std::string error = "";
        bool fileExisted = false;
    };

    void Dispatcher_OnSendComplete(const std::string& account, const std::string& file,
                                   const std::string& sender, const std::string& recipients) override
    {
        Add({"complete", account, file, sender, recipients, "", fs::exists(file)});
    }
    void Dispatcher_OnSendError(const std::string& account, const std::string& file,
                                const std::string& sender, const std::string& recipients,
                                const std::string& error) override
    {
        Add({"error", account, file, sender, recipients, error, fs::exists(file)});
    }
    void Dispatcher_OnThreadStart() override { Add({"start"}); }
    void Dispatcher_OnThreadExit() override { Add({"exit"}); }

    // Returns a copy made under the lock, so a test can go through it while senders still add
    // events. Thread starts and exits are left out, so its size is the number of messages settled.
    std::vector<Event> Results()
    {
        std::lock_guard lock(mutex_);
        std::vector<Event> results;
        for (const Event& event : events_) {
            if (event.kind == "complete" || event.kind == "error")
                results.push_back(event);
        }
        return results;
    }
    // Polls until enough results are there; false means that the wait ran out.
    bool WaitForResults(std::size_t count)
    {
        return WaitUntil([&] { return Results().size() >= count; });
    }

private:
    // Called from the sender threads, hence the lock.
    void Add(Event event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::mutex mutex_; // guards events_
    std::vector<Event> events_;
};

// The given headers must end with a line feed, because Subject is added right behind them; its
// blank line then closes the header.
std::string Message(const std::string& headers, const std::string& body = "Hello")
{
    return headers + "Subject: test\n\n" + body + "\n";
}

// Counts in subfolders too, including .Queue, .Sent and .Blocked. Only the last suffix counts, so
// "x.eml.part" and "x.eml.removed" are not messages here. A missing folder holds none.
std::size_t CountEml(const fs::path& folder)
{
    if (!fs::exists(folder))
        return 0;
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        count += entry.path().extension() == ".eml" ? 1 : 0;
    return count;
}

// Puts a clock function in place for the life of the object.
class ClockOverride {
public:
    // SetFunction hands back the function it replaces, which the destructor puts in place again,
    // so a frozen clock cannot leak into the next test.
    explicit ClockOverride(Clock::Function function) : saved_(Clock::Instance().SetFunction(std::move(function))) {}
    ~ClockOverride() { Clock::Instance().SetFunction(saved_); }

private:
    Clock::Function saved_;
};

// Gives each test an account "4711" of its own. The sink is declared before the dispatcher and so
// outlives it, as events may arrive until the dispatcher is gone.
class DispatcherTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestSenders();
        // The journal is one for the whole process, so deliveries of the test before must go
        // first.
        Journal::Instance().Clear();
        account_ = testsupport::MakeScratchFolder("outbox") / "4711";
        fs::create_directories(account_);
        configuration_ = std::make_shared<CConfiguration>(account_ / "account.cfg");
        Set("SendMethod", kSucceed);
    }
    void TearDown() override
    {
        // The gate is opened before the dispatcher is destroyed, so that a sender still held by
        // kBlock can finish its delivery and its thread can end.
        Journal::Instance().OpenGate();
        dispatcher_.reset();
        }

    // A failed ASSERT leaves this helper only; the test that called it goes on.
    void Set(const char* key, const std::string& value) { ASSERT_TRUE(configuration_->SetValue(key, value)); }
    // Saves the text as a message file in the folder that "open" yields, by default the account's
    // own, and returns its path.
    fs::path Queue(const std::string& text, bool (*open)(const fs::path&, CBatchFolder&) = GetAccountBatchFolder)
    {
        CBatchFolder folder;
        EXPECT_TRUE(open(account_, folder));
        fs::path file;
        EXPECT_TRUE(folder.SaveMessage(text, file));
        return file;
    }
    // Tests that check what initialisation does to files queue them before this call, since
    // Initialize already cleans up and requeues.
    bool Start()
    {
        dispatcher_ = std::make_unique<CDispatcher>();
        return dispatcher_->Initialize("4711", account_, configuration_, &sink_);
    }
    // Dispatch steps until `count` results have come (or a generous number of steps).
    void DispatchUntil(std::size_t count)
    {
        // The loop ends once enough results are in, or after 2000 steps of at least 1 ms each. The
        // wait after it covers messages that have been handed out but not settled.
        for (int step = 0; step < 2000 && sink_.Results().size() < count; ++step) {
            dispatcher_->Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(sink_.WaitForResults(count));
        // The result event comes before the file is deleted or kept, so without this wait a test
        // could still find the file.
        ASSERT_TRUE(WaitUntil([&] { return !dispatcher_->IsBusy(); }));
    }

    fs::path account_;
    std::shared_ptr<CConfiguration> configuration_;
    RecordingDispatcherSink sink_;
    std::unique_ptr<CDispatcher> dispatcher_;
};

TEST_F(DispatcherTest, PriorityGoesFirstAndEveryResultIsBookedAfterItsEvent)
{
    // Queued first but sent second: the message to p, queued later in the priority folder,
    // overtakes it.
    Queue(Message("From: Ann <ann@example.org>\nTo: q@example.com\n"));
    Queue(Message("From: ann@example.org\nTo: p@example.com\n"), GetPriorityFolder);
    ASSERT_TRUE(Start());
    DispatchUntil(2);

    std::vector<Delivery> deliveries = Journal::Instance().Deliveries();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].recipients, "p@example.com");
    EXPECT_EQ(deliveries[1].recipients, "q@example.com");
    // The sender gets the bare address, without the display name "Ann".
    EXPECT_EQ(deliveries[1].from, "ann@example.org");
    for (const Delivery& delivery : deliveries) {
        EXPECT_TRUE(delivery.fileExisted);
        // Two levels up is .Queue, so during delivery the message lies in a subfolder of .Queue
        // and not in .Queue itself.
        EXPECT_EQ(fs::path(delivery.file).parent_path().parent_path(), account_ / ".Queue");
    }
    for (const auto& result : sink_.Results()) {
        EXPECT_EQ(result.kind, "complete");
        EXPECT_EQ(result.account, "4711");
        EXPECT_TRUE(result.fileExisted) << "the handler must still find the file";
        EXPECT_FALSE(fs::exists(result.file)) << "deleted once booked";
    }
    EXPECT_EQ(CountEml(account_), 0u);
    EXPECT_FALSE(dispatcher_->Dispatch()); // nothing left
}

TEST_F(DispatcherTest, FailuresAreReportedWithTheSendersReasonThenDeleted)
{
    Set("SendMethod", kFail);
    // The return path override replaces From, and the recipient override replaces To, but CC and
    // BCC still count. Display names go and semicolons separate like commas, which gives bob, c, d
    // and e in that order.
    Queue(Message("X-Zqk-Return-Path-Override: bounce@example.org\nFrom: ann@example.org\n"
                  "To: ignored@example.com\nX-Zqk-Recipient-Override: Bob <bob@example.com>\n"
                  "CC: c@example.com; D <d@example.com>\nBCC: e@example.com\n"));
    ASSERT_TRUE(Start());
    DispatchUntil(1);
    auto results = sink_.Results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].kind, "error");
    EXPECT_EQ(results[0].error, "550 mailbox unavailable");
    EXPECT_EQ(results[0].sender, "bounce@example.org");
    EXPECT_EQ(results[0].recipients, "bob@example.com,c@example.com,d@example.com,e@example.com");
    EXPECT_TRUE(results[0].fileExisted);
    // The sender was given the same recipients that the event reports.
    EXPECT_EQ(Journal::Instance().Deliveries()[0].recipients, results[0].recipients);
    EXPECT_EQ(CountEml(account_), 0u);
}

TEST_F(DispatcherTest, SentMessagesAreKeptWhenAsked)
{
    // Here "1" is enough to switch the setting on, unlike the domain filter, which wants "True".
    Set("SaveSentMessages", "1");
    Queue(Message("From: ann@example.org\nTo: q@example.com\n"));
    ASSERT_TRUE(Start());
    DispatchUntil(1);
    EXPECT_EQ(CountEml(account_ / ".Sent"), 1u);
    EXPECT_EQ(CountEml(account_ / ".Queue"), 0u);
}

TEST_F(DispatcherTest, MessagesWithoutSenderOrRecipientFailAndRefusedDomainsAreFiltered)
{
    Set("UseDomainFilter", "True");
    // The text is split after \xBC because a hex escape takes all hex digits that follow, and the
    // "c" of "cher" is one.
    Set("DomainFilter", "example.net; Example.ORG; B\xC3\xBC" "cher.example");
    Queue(Message("To: q@example.com\n"));
    Queue(Message("From: ann@example.com\nTo: q@EXAMPLE.org\n"));
    Queue(Message("From: ann@example.com\nTo: fine@example.com\nCC: hidden@example.net\n"));
    // A domain in another script and its ASCII form are one domain.
    Queue(Message("From: ann@example.com\nTo: q@xn--bcher-kva.example\n"));
    ASSERT_TRUE(Start());
    DispatchUntil(4);
    // A set, as the order in which the four results arrive does not matter; the four texts differ,
    // so none can hide another.
    std::set<std::string> errors;
    for (const auto& result : sink_.Results()) {
        EXPECT_EQ(result.kind, "error");
        EXPECT_TRUE(result.fileExisted);
        errors.insert(result.error);
    }
    EXPECT_EQ(errors, (std::set<std::string>{
                          "Missing sender and/or recipient info.",
                          "This domain is not supported by this server: EXAMPLE.org (q@EXAMPLE.org)",
                          "This domain is not supported by this server: example.net "
                          "(fine@example.com,hidden@example.net)",
                          "This domain is not supported by this server: xn--bcher-kva.example "
                          "(q@xn--bcher-kva.example)"}));
    // The checks come before a sender is used, so not one of the four reached delivery.
    EXPECT_TRUE(Journal::Instance().Deliveries().empty());
    EXPECT_EQ(CountEml(account_), 0u);

    // Only exactly "True" switches the filter on.
    Set("UseDomainFilter", "true");
    Queue(Message("From: ann@example.com\nTo: q@example.org\n"));
    DispatchUntil(5);
    // example.org is still on the filter list, so completion shows that the filter is off.
    EXPECT_EQ(sink_.Results().back().kind, "complete");
}

TEST_F(DispatcherTest, AnUnknownSendMethodFailsTheMessageWithAnEvent)
{
    Set("SendMethod", "NoSuchSender");
    Queue(Message("From: ann@example.org\nTo: q@example.com\n"));
    ASSERT_TRUE(Start());
    DispatchUntil(1);
    EXPECT_EQ(sink_.Results()[0].kind, "error");
    EXPECT_EQ(sink_.Results()[0].error, "No available senders.");
    EXPECT_TRUE(sink_.Results()[0].fileExisted);
    // The event has a general text; the name of the missing method is found in the log.
    std::string log = testsupport::ReadFileBytes(GetLogFilePath());
    EXPECT_NE(log.find("The sending method \"NoSuchSender\" of account \"4711\" is not available."),
              std::string::npos);
}

TEST_F(DispatcherTest, AMessageThatCannotMoveIntoQueueStaysQueuedWithoutAnEvent)
{
    fs::path message = Queue(Message("From: ann@example.org\nTo: q@example.com\n"));
    ASSERT_TRUE(Start());
    // Done once the dispatcher is running: a plain file in place of .Queue makes every move into
    // it fail.
    fs::remove_all(account_ / ".Queue");
    testsupport::WriteFileBytes(account_ / ".Queue", "a file where the folder should be");
    // False tells the caller that there is nothing to do now, so a stuck account does not keep it
    // stepping without pause.
    for (int step = 0; step < 5; ++step)
        EXPECT_FALSE(dispatcher_->Dispatch());
    EXPECT_TRUE(fs::exists(message));
    EXPECT_TRUE(sink_.Results().empty());
    std::string log = testsupport::ReadFileBytes(GetLogFilePath());
    std::size_t first = log.find("Messages of account \"4711\" stay queued");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("Messages of account \"4711\" stay queued", first + 1), std::string::npos)
        << "logged once, not at every step";

    // Taking the obstacle away is enough. The same dispatcher then makes the folder again and
    // sends the message without a restart.
    fs::remove(account_ / ".Queue");
    DispatchUntil(1);
    EXPECT_EQ(sink_.Results()[0].kind, "complete");
}

TEST_F(DispatcherTest, InitialisationRequeuesMessagesInFlightAndOldSetAsideOnes)
{
    const std::time_t now = std::time(nullptr);
    using Adjustor = boost::date_time::c_local_adjustor<boost::posix_time::ptime>;
    // The clock function gives local time while file times are in UTC seconds, so the frozen
    // moment is converted. With the clock standing still, ages of 3599 and 3601 seconds are exact.
    const auto localNow = Adjustor::utc_to_local(boost::posix_time::from_time_t(now));
    ClockOverride frozen([localNow] { return localNow; });

    fs::path inFlight = Queue(Message("From: a@example.org\nTo: flight@example.com\n"), GetQueueFolder);
    fs::path young = Queue(Message("From: a@example.org\nTo: young@example.com\n"), GetBlockedFolder);
    fs::path old = Queue(Message("From: a@example.org\nTo: old@example.com\n"), GetBlockedFolder);
    // A message in flight is requeued whatever its age. One set aside goes back only after an
    // hour: 3601 seconds is enough, 3599 is not.
    ASSERT_TRUE(SetFileCreationTimeEx(inFlight, now - 7200));
    ASSERT_TRUE(SetFileCreationTimeEx(young, now - 3599));
    ASSERT_TRUE(SetFileCreationTimeEx(old, now - 3601));
    // An empty message and a half-written ".part" file are both deleted by initialisation.
    fs::path empty = Queue(Message("From: a@example.org\nTo: x@example.com\n"));
    fs::resize_file(empty, 0);
    testsupport::WriteFileBytes(fs::path(empty.string() + ".part"), "left by a crash");

    ASSERT_TRUE(Start());
    EXPECT_FALSE(fs::exists(inFlight));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_FALSE(fs::exists(empty));
    EXPECT_FALSE(fs::exists(empty.string() + ".part"));
    EXPECT_EQ(CountEml(account_ / ".Queue"), 0u);
    EXPECT_EQ(CountEml(account_ / ".Blocked"), 1u);

    std::map<std::string, std::time_t> queued; // recipient line to creation time
    CMessageIterator walker;
    walker.OpenFolder(account_);
    fs::path message;
    do {
        // A position may have no message, so the walk goes on with Next either way.
        if (walker.GetCurrentMessage(message)) {
            std::time_t created = 0;
            GetFileCreationTimeEx(message, created);
            std::string text = testsupport::ReadFileBytes(message);
            // Cuts out the To line. The search is for CR LF although the test text has bare line
            // feeds, because the saved file has CR LF ends.
            queued[text.substr(text.find("To: "), text.find("\r\n", text.find("To: ")) - text.find("To: "))] = created;
        }
    } while (walker.Next());
    // Both messages keep their creation times through the move, so requeuing does not make an old
    // message look new.
    EXPECT_EQ(queued, (std::map<std::string, std::time_t>{{"To: flight@example.com", now - 7200},
                                                           {"To: old@example.com", now - 3601}}));
}

// A reported message waits in ".Removed" only to be deleted: what a stop or a kill left there is
// deleted at the next start and never sent, and each message sent now ends there and goes too.
TEST_F(DispatcherTest, TheRemovalFolderIsEmptiedAndNeverSends)
{
    const fs::path removal = account_ / ".Removed";
    fs::create_directories(removal);
    // One leftover has the removal suffix and one is still named like a message; neither may be
    // sent.
    for (const char* name : {"left.eml.removed", "left.eml"})
        testsupport::WriteFileBytes(removal / name, Message("From: a@example.org\nTo: left@example.com\n"));
    Queue(Message("From: a@example.org\nTo: new@example.com\n"));
    ASSERT_TRUE(Start());
    DispatchUntil(1);
    EXPECT_FALSE(dispatcher_->Dispatch());
    std::vector<Delivery> deliveries = Journal::Instance().Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].recipients, "new@example.com");
    // Deletion may lag behind the result, so the folder is polled and not looked at once.
    EXPECT_TRUE(WaitUntil([&] { return fs::is_empty(removal); }));
}

TEST_F(DispatcherTest, WithAllSendersBusyTheStepReportsWorkWithoutTouchingTheQueue)
{
    Set("SendMethod", kBlock);
    Set("MaxConnections", "3");
    for (int i = 0; i < 5; ++i)
        Queue(Message("From: a@example.org\nTo: r" + std::to_string(i) + "@example.com\n"));
    ASSERT_TRUE(Start());
    // Each of the three steps hands one message to one of the three senders, where the closed gate
    // holds it.
    for (int step = 0; step < 3; ++step)
        EXPECT_TRUE(dispatcher_->Dispatch());
    ASSERT_TRUE(Journal::Instance().WaitForDeliveries(3));
    // A fourth step finds no free sender. It still returns true, as work remains, but moves
    // nothing: 3 messages stay in .Queue and 5 - 3 = 2 wait outside it.
    EXPECT_TRUE(dispatcher_->Dispatch());
    EXPECT_EQ(CountEml(account_ / ".Queue"), 3u);
    EXPECT_EQ(CountEml(account_) - CountEml(account_ / ".Queue"), 2u);
    EXPECT_TRUE(dispatcher_->IsBusy());
    Journal::Instance().OpenGate();
    DispatchUntil(5);
    EXPECT_EQ(Journal::Instance().Deliveries().size(), 5u);
}

// An idle step lists no folder while nothing was queued; a message that another process queues
// meanwhile still goes out at the very next step.
TEST_F(DispatcherTest, AMessageQueuedByAnotherProcessIsTakenAtTheNextIdleStep)
{
    // Two pipes keep the processes in step: "go" tells the child to queue, and "done" brings back
    // whether it could.
    int go[2];
    int done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork(); // before the dispatcher starts its senders' threads
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = 0;
        // Blocks until the parent writes, so the message cannot appear before the idle steps are
        // over.
        bool queued = read(go[0], &byte, 1) == 1;
        CBatchFolder queue;
        fs::path file;
        queued = queued && GetAccountBatchFolder(account_, queue) &&
                 queue.SaveMessage(Message("From: a@example.org\nTo: other@example.com\n"), file);
        char result = queued ? 1 : 0;
        (void)!write(done[1], &result, 1);
        // Ends the child at once, without running the exit handlers and destructors it inherited
        // from the test program.
        _exit(0);
    }
    ASSERT_TRUE(Start());
    // The first step finds the account empty; the second is the idle one that need not list
    // folders.
    EXPECT_FALSE(dispatcher_->Dispatch()) << "nothing is queued yet";
    EXPECT_FALSE(dispatcher_->Dispatch());
    char byte = 1;
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    // Returns only after the child has saved the message, so the next step must find it.
    ASSERT_EQ(read(done[0], &byte, 1), 1);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(byte, 1) << "the other process could not queue";
    EXPECT_TRUE(dispatcher_->Dispatch()) << "the next step takes the message";
    // A failed ASSERT inside DispatchUntil would leave that helper only; this makes it end the
    // test before the journal is read.
    ASSERT_NO_FATAL_FAILURE(DispatchUntil(1));
    ASSERT_EQ(Journal::Instance().Deliveries().size(), 1u);
    EXPECT_EQ(Journal::Instance().Deliveries()[0].recipients, "other@example.com");
    for (int fd : {go[0], go[1], done[0], done[1]})
        close(fd);
}

TEST_F(DispatcherTest, ChangingTheSendMethodRebuildsThePool)
{
    ASSERT_TRUE(Start());
    Queue(Message("From: a@example.org\nTo: one@example.com\n"));
    DispatchUntil(1);
    // Written through the configuration object that the dispatcher was given, so the very next
    // message already uses the new method, with no wait.
    Set("SendMethod", kFail);
    Queue(Message("From: a@example.org\nTo: two@example.com\n"));
    DispatchUntil(2);
    Set("SendMethod", kSucceed);
    Queue(Message("From: a@example.org\nTo: three@example.com\n"));
    DispatchUntil(3);
    std::vector<std::string> senders;
    for (const Delivery& delivery : Journal::Instance().Deliveries())
        senders.push_back(delivery.sender);
    EXPECT_EQ(senders, (std::vector<std::string>{kSucceed, kFail, kSucceed}));
    auto results = sink_.Results();
    EXPECT_EQ(results[1].kind, "error");
    EXPECT_EQ(results[2].kind, "complete");
}

// Another process's change (here: written past the configuration object) reaches the pool once
// the dispatcher's copy of the values is a second old.
TEST_F(DispatcherTest, AChangeMadeOutsideTheProcessReachesThePoolAfterASecond)
{
    ASSERT_TRUE(Start());
    Queue(Message("From: a@example.org\nTo: one@example.com\n"));
    DispatchUntil(1);
    // Goes straight to the file, so the dispatcher is told nothing and has to notice the change
    // itself.
    ASSERT_TRUE(WriteIniStringToFile(account_ / "account.cfg", "Configuration", "SendMethod", kFail));
    std::this_thread::sleep_for(CDispatchSettings::kRecheckInterval);
    Queue(Message("From: a@example.org\nTo: two@example.com\n"));
    DispatchUntil(2);
    EXPECT_EQ(sink_.Results()[1].kind, "error");
}

TEST_F(DispatcherTest, LockedAndEmptyMessagesAreSkippedAndStay)
{
    // Started before anything is queued, because initialisation deletes empty messages and the
    // test wants one to be met by a step.
    ASSERT_TRUE(Start());
    fs::path locked = Queue(Message("From: a@example.org\nTo: locked@example.com\n"));
    int holder = open(locked.c_str(), O_RDONLY);
    // A flock lock belongs to the opened file, not to the process, so it stands in the
    // dispatcher's way even though both are in this process.
    ASSERT_EQ(flock(holder, LOCK_SH), 0);
    fs::path empty = Queue(Message("From: a@example.org\nTo: empty@example.com\n"));
    fs::resize_file(empty, 0);
    // True although nothing was taken: messages are still there, and a later step may succeed.
    for (int step = 0; step < 2; ++step)
        EXPECT_TRUE(dispatcher_->Dispatch());
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_TRUE(fs::exists(empty));
    EXPECT_TRUE(sink_.Results().empty());
    // Closing the descriptor lets the lock go, and the message goes out without a restart. The
    // empty one still gives no result.
    close(holder);
    DispatchUntil(1);
    EXPECT_EQ(sink_.Results()[0].recipients, "locked@example.com");
}

TEST_F(DispatcherTest, AnAccountBeingRemovedIsNotDispatched)
{
    Queue(Message("From: a@example.org\nTo: q@example.com\n"));
    ASSERT_TRUE(Start());
    // Set after the start, so a running dispatcher has to heed it at its next step.
    Set("BeingUnregistered", "True");
    EXPECT_FALSE(dispatcher_->Dispatch());
    EXPECT_NE(GetLastErrorMessage().find("is being unregistered."), std::string::npos);
    // The message is neither sent nor deleted, and no longer dispatched.
    EXPECT_EQ(CountEml(account_), 1u);
    // Called directly and not by a write, so there is no change to act on and the dispatcher
    // reports failure.
    EXPECT_FALSE(dispatcher_->Update(configuration_.get())) << "no change is being notified";
}

} // namespace

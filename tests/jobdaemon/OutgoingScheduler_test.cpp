// The outgoing scheduler over real files: quotas and the three batches, the retry road through a
// job's accounts, failures of composition and queueing, the throttle's redistribution, and send
// results of deleted recipients.
#include "jobdaemon/JobManagerStore.h"
#include "jobdaemon/LocalTime.h"
#include "jobdaemon/OutgoingMailScheduler.h"
#include "jobdaemon/ThrottleRule.h"

#include "SchedulerFixture.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using boost::posix_time::minutes;
using boost::posix_time::time_from_string;
using JobDaemon::OutgoingMailScheduler;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testsupport::SchedulerStore;

const boost::posix_time::ptime Start = time_from_string("2024-03-04 10:00:00");

TEST(OutgoingScheduler, QuotaIsSharedBetweenThePriorityPendingAndAnyBatch)
{
    struct Case {
        const char* name;
        int capacity;
        int priorityDue;
        int pendingDue;
        int queuedPriority; // of the messages queued by one tick
        int queuedPending;
    };
    const std::vector<Case> cases = {
        {"quota 1: the priority batch asks for none", 1, 2, 2, 0, 1},
        {"quota 1, nothing pending: the any batch takes a priority one", 1, 2, 0, 1, 0},
        {"quota 5 with 10 + 10 due", 5, 10, 10, 2, 3},
        {"quota 5 with 1 priority due", 5, 1, 10, 1, 4},
        {"quota 6 with too few due", 6, 1, 2, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchedulerStore store;
        store.outbox.AddAccount("A", true);
        store.queue.SetCapacity(c.capacity);
        store.MakeJob("A", c.priorityDue + c.pendingDue, c.priorityDue);

        store.Manager().RunScheduler();

        EXPECT_THAT(store.Priority("A"), SizeIs(c.queuedPriority));
        EXPECT_THAT(store.Queued("A"), SizeIs(c.queuedPriority + c.queuedPending));
        EXPECT_THAT(store.Enqueued(), SizeIs(c.queuedPriority + c.queuedPending));
        // No throttle rule: no delivery is recorded.
        EXPECT_EQ(store.Int("SELECT count(*) FROM deliveries;"), 0);
    }
}

TEST(OutgoingScheduler, AThrottleWithoutRoomOnlyRedistributesToTheJobsOtherAccounts)
{
    ManualClock clock(Start);
    SchedulerStore store;
    store.outbox.AddAccount("A", true);
    store.outbox.AddAccount("B", true);
    auto& throttle = store.Manager().GetDeliveryThrottle();
    throttle.SetRules("A", {JobDaemon::ThrottleRule(2, 60)});
    throttle.RecordDeliveries("A", 2); // the hour's two are spent
    auto job = store.MakeJob("A B", 4);
    auto onlyA = store.MakeJob("A", 3);
    std::vector<std::string> throttled;
    store.Manager().GetSignals().AccountThrottled.connect(
        [&](const std::string& account) { throttled.push_back(account); });

    store.Manager().RunScheduler(); // A first: its four go to B, which then queues them

    EXPECT_THAT(store.Queued("A"), IsEmpty());
    EXPECT_THAT(store.Queued("B"), SizeIs(4));
    EXPECT_EQ(store.Text("SELECT sum(delivery_count) FROM deliveries WHERE key = 'A';"), "2");
    EXPECT_THAT(throttled, ElementsAre("A"));
    for (std::int64_t id : store.RecipientIds(onlyA->GetId()))
        EXPECT_EQ(store.Placement(id), "A/0/0") << "a job without another account keeps them";
    for (std::int64_t id : store.RecipientIds(job->GetId()))
        EXPECT_EQ(store.Placement(id), "B/0/0");

    int unsent = 0;
    ASSERT_TRUE(store.Manager().GetUnsentCount(unsent));
    EXPECT_EQ(unsent, 3) << "held back: the three that no other account could take";

    const std::string lastBefore = store.Text("SELECT max(id) FROM deliveries;");
    clock.Advance(minutes(61)); // the window has passed: A may send two
    store.Manager().RunScheduler();
    EXPECT_THAT(store.Queued("A"), SizeIs(2));
    // Counted anew; the scheduler may purge the past hour's rows now and then.
    EXPECT_EQ(store.Text("SELECT sum(delivery_count) FROM deliveries WHERE key = 'A' AND id > " +
                         lastBefore + ";"),
              "2");
}

// A recipient held back by a limit counts once however many ticks it waits; the count grows only
// by recipients whose hold begins (the queue has room for four, the limit lets two go an hour).
TEST(OutgoingScheduler, ARecipientHeldBackByTheThrottleCountsOncePerHold)
{
    ManualClock clock(Start);
    SchedulerStore store;
    store.outbox.AddAccount("A", true);
    store.queue.SetCapacity(4);
    store.Manager().GetDeliveryThrottle().SetRules("A", {JobDaemon::ThrottleRule(2, 60)});
    store.MakeJob("A", 8);
    auto unsent = [&] {
        int count = -1;
        EXPECT_TRUE(store.Manager().GetUnsentCount(count));
        return count;
    };
    auto sendAllAndTick = [&](boost::posix_time::time_duration later) {
        store.SendAll("A");
        clock.Advance(later);
        store.Manager().RunScheduler();
    };

    for (int tick = 0; tick < 5; ++tick)
        store.Manager().RunScheduler();
    EXPECT_THAT(store.Queued("A"), SizeIs(2));
    EXPECT_EQ(unsent(), 2) << "the queue had room for two more: those were held back";

    sendAllAndTick(minutes(0));
    EXPECT_EQ(unsent(), 4) << "room for four, none allowed: two of them were held already";

    sendAllAndTick(minutes(61));
    EXPECT_THAT(store.Queued("A"), SizeIs(2));
    EXPECT_EQ(unsent(), 4) << "the two held behind the two that went were counted";

    sendAllAndTick(minutes(61));
    EXPECT_EQ(unsent(), 6) << "the last two are reached";

    sendAllAndTick(minutes(61));
    EXPECT_THAT(store.Queued("A"), SizeIs(2));
    EXPECT_EQ(unsent(), 6) << "nothing is due any more";
}

// Two messages handed over and sent only after their window has passed (the engine was stopped,
// the server was slow): the server sees them now, so the next two wait a window from now.
TEST(OutgoingScheduler, MessagesSentAfterTheirWindowCountFromWhenTheyLeft)
{
    ManualClock clock(Start);
    SchedulerStore store;
    store.outbox.AddAccount("A", true);
    store.Manager().GetDeliveryThrottle().SetRules("A", {JobDaemon::ThrottleRule(2, 60)});
    store.MakeJob("A", 6);
    store.Manager().RunScheduler();
    ASSERT_THAT(store.Queued("A"), SizeIs(2));

    clock.Advance(minutes(61));
    store.SendAll("A");
    store.Manager().RunScheduler();
    EXPECT_THAT(store.Queued("A"), IsEmpty()) << "two more within a minute of the two sent";
    EXPECT_EQ(store.Int("SELECT count(*) FROM departures WHERE key = 'A';"), 2);

    clock.Advance(minutes(60));
    store.Manager().RunScheduler();
    EXPECT_THAT(store.Queued("A"), IsEmpty()) << "a departure exactly a window ago still counts";
    clock.Advance(boost::posix_time::seconds(1));
    store.Manager().RunScheduler();
    EXPECT_THAT(store.Queued("A"), SizeIs(2));
}

// A failure journalled before a stop is booked when the job store starts again: with the retry
// interval of the settings, not a built-in one.
TEST(OutgoingScheduler, AFailureJournalledBeforeARestartWaitsTheSetInterval)
{
    ManualClock clock(Start);
    SchedulerStore store;
    store.outbox.AddAccount("A", true);
    store.MakeJob("A", 1);
    store.Manager().RunScheduler();
    ASSERT_THAT(store.Queued("A"), SizeIs(1));
    store.Fail("A", store.Queued("A").front(), "451 Try later");

    store.manager.reset();
    SetSettingInt(120, Settings::Service::MinSendRetry);
    JobDaemon::JobManagerStore restarted(store.folder, store.templates, store.queue);
    restarted.Start();
    restarted.GetManager().SetSchedulerPacing(std::chrono::milliseconds(0));
    clock.Advance(boost::posix_time::seconds(119));
    restarted.GetManager().RunScheduler();
    EXPECT_THAT(store.Queued("A"), IsEmpty());
    clock.Advance(boost::posix_time::seconds(1));
    restarted.GetManager().RunScheduler();
    EXPECT_THAT(store.Queued("A"), SizeIs(1));
}

// One recipient of a job with the accounts A, B and C that always fails: on to the next account at
// once, from the last back to the first after the interval, given up after the retry count.
TEST(OutgoingScheduler, AFailedRecipientTriesTheNextAccountAtOnceAndTheFirstAfterTheInterval)
{
    ManualClock clock(Start);
    SchedulerStore store;
    for (const char* account : {"A", "B", "C"})
        store.outbox.AddAccount(account, true);
    store.Manager().SetRetryInterval(minutes(30));
    store.Manager().SetMaxRetryCount(OutgoingMailScheduler::DefaultMaxRetryCount);
    auto job = store.MakeJob("A B C", 1);
    auto single = store.MakeJob("C", 1);
    const std::int64_t id = store.RecipientIds(job->GetId()).front();
    const std::int64_t alone = store.RecipientIds(single->GetId()).front();
    std::vector<std::string> heard;
    auto& signals = store.Manager().GetSignals();
    signals.RecipientFailedWillRetry.connect(
        [&](const JobDaemon::Recipient& recipient, const CMimeHeader&, const std::string& error) {
            if (recipient.GetId() == id)
                heard.push_back("retry " + recipient.GetOutAccountId() + ": " + error);
        });
    signals.RecipientGaveUp.connect(
        [&](const JobDaemon::Recipient& recipient, const CMimeHeader&, const std::string& error) {
            if (recipient.GetId() == id)
                heard.push_back("gave up " + recipient.GetOutAccountId() + ": " + error);
        });

    // Each step: the account where the message waits, where the failure puts the recipient, and
    // how long until its next attempt.
    struct Step {
        const char* queuedOn;
        const char* placement;
        int waitMinutes;
    };
    const std::vector<Step> steps = {
        {"A", "B/4/1", 0}, {"B", "C/4/2", 0}, {"C", "A/4/3", 30},
        {"A", "B/4/4", 0}, {"B", "C/4/5", 0}, {"C", "C/1/5", -1},
    };
    store.Manager().RunScheduler();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.queuedOn);
        ASSERT_THAT(store.QueuedRecipients(step.queuedOn), testing::Contains(id));
        for (const auto& message : store.Queued(step.queuedOn)) {
            if (SchedulerStore::RecipientOf(message) == id)
                store.Fail(step.queuedOn, message);
        }
        store.Manager().RunScheduler();
        EXPECT_EQ(store.Placement(id), step.placement);
        if (step.waitMinutes > 0) {
            EXPECT_THAT(store.QueuedRecipients("A"), IsEmpty()) << "not before the interval";
            clock.Advance(minutes(step.waitMinutes) - boost::posix_time::seconds(1));
            store.Manager().RunScheduler();
            EXPECT_THAT(store.QueuedRecipients("A"), IsEmpty());
            clock.Advance(boost::posix_time::seconds(1));
            store.Manager().RunScheduler();
        }
    }
    clock.Advance(minutes(600));
    store.Manager().RunScheduler();
    for (const char* account : {"A", "B", "C"})
        EXPECT_THAT(store.QueuedRecipients(account), testing::Not(testing::Contains(id)));
    EXPECT_THAT(heard, ElementsAre("retry A: 550 No such user", "retry B: 550 No such user",
                                   "retry C: 550 No such user", "retry A: 550 No such user",
                                   "retry B: 550 No such user", "gave up C: 550 No such user"));

    // A job with one account retries on it after the interval.
    for (const auto& message : store.Queued("C"))
        store.Fail("C", message);
    store.Manager().RunScheduler();
    EXPECT_EQ(store.Placement(alone), "C/4/1");
    EXPECT_THAT(store.Queued("C"), IsEmpty());
    clock.Advance(minutes(30));
    store.Manager().RunScheduler();
    EXPECT_THAT(store.QueuedRecipients("C"), ElementsAre(alone));
}

// A server that refused the recipient for good would only say it again: the recipient is given up
// at the first such failure, with retries and other accounts left, and the server's words are
// what is announced.
TEST(OutgoingScheduler, ARecipientRefusedForGoodIsGivenUpAtOnce)
{
    ManualClock clock(Start);
    SchedulerStore store;
    for (const char* account : {"A", "B"})
        store.outbox.AddAccount(account, true);
    store.Manager().SetMaxRetryCount(OutgoingMailScheduler::DefaultMaxRetryCount);
    auto job = store.MakeJob("A B", 1);
    const std::int64_t id = store.RecipientIds(job->GetId()).front();
    std::vector<std::string> heard;
    auto& signals = store.Manager().GetSignals();
    signals.RecipientFailedWillRetry.connect(
        [&](const JobDaemon::Recipient&, const CMimeHeader&, const std::string& error) {
            heard.push_back("retry: " + error);
        });
    signals.RecipientGaveUp.connect(
        [&](const JobDaemon::Recipient&, const CMimeHeader&, const std::string& error) {
            heard.push_back("gave up: " + error);
        });

    const std::string refusal = "Failed for good: The RCPT command failed. The specified account "
                                "does not exsist. Details: 500 Error: strict ASCII mode";
    store.Manager().RunScheduler();
    for (const auto& message : store.Queued("A"))
        store.Fail("A", message, refusal);
    store.Manager().RunScheduler();
    EXPECT_EQ(store.Placement(id), "A/1/0");
    EXPECT_THAT(heard, ElementsAre("gave up: " + refusal));
    clock.Advance(minutes(600));
    store.Manager().RunScheduler();
    EXPECT_THAT(store.QueuedRecipients("A"), IsEmpty());
    EXPECT_THAT(store.QueuedRecipients("B"), IsEmpty());
}

// A message that cannot be composed is one failed attempt under the retry policy; the
// recipient's enqueued mark goes when that failure is applied at the next tick.
TEST(OutgoingScheduler, ARecipientThatCannotBeComposedIsBookedAsAFailedAttempt)
{
    ManualClock clock(Start);
    SchedulerStore store;
    store.outbox.AddAccount("A", true);
    store.Manager().SetRetryInterval(minutes(10));
    store.Manager().SetMaxRetryCount(1);
    auto job = store.MakeJob("A", 1, 1, "no-such-template");
    const std::int64_t id = store.RecipientIds(job->GetId()).front();
    std::vector<std::string> errors;
    store.Manager().GetSignals().RecipientFailedWillRetry.connect(
        [&](const JobDaemon::Recipient&, const CMimeHeader&, const std::string& error) {
            errors.push_back(error);
        });

    store.Manager().RunScheduler();
    EXPECT_THAT(errors, ElementsAre("No such template."));
    EXPECT_THAT(store.Queued("A"), IsEmpty());
    EXPECT_THAT(store.Enqueued(), ElementsAre(std::to_string(id)));
    store.Manager().RunScheduler();
    EXPECT_EQ(store.Placement(id), "A/4/1");
    EXPECT_THAT(store.Enqueued(), IsEmpty());

    clock.Advance(minutes(10));
    store.Manager().RunScheduler();
    store.Manager().RunScheduler(); // the second failure has no retry left
    EXPECT_EQ(store.Placement(id), "A/1/1");
    EXPECT_THAT(store.Enqueued(), IsEmpty());
}

// A message our own queue refuses was never sent: the recipient stays due without spending a
// retry, however long the refusal lasts, and goes out once the queue takes it. The log has one
// line when the refusals begin and one when they end.
TEST(OutgoingScheduler, ARecipientTheQueueRefusesStaysDueAndSpendsNoRetry)
{
    ManualClock clock(Start);
    SchedulerStore store;
    store.outbox.AddAccount("A", false); // without a priority folder the queue refuses those
    store.Manager().SetMaxRetryCount(0);
    auto job = store.MakeJob("A", 2, 2);
    const std::vector<std::int64_t> ids = store.RecipientIds(job->GetId());
    int failures = 0;
    store.Manager().GetSignals().RecipientGaveUp.connect(
        [&](const JobDaemon::Recipient&, const CMimeHeader&, const std::string&) { ++failures; });
    store.Manager().GetSignals().RecipientFailedWillRetry.connect(
        [&](const JobDaemon::Recipient&, const CMimeHeader&, const std::string&) { ++failures; });
    testsupport::LogCapture log;

    for (int tick = 0; tick < 100; ++tick) {
        store.Manager().RunScheduler();
        clock.Advance(minutes(5));
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(store.Placement(ids[0]), "A/3/0") << "still due on its priority line";
    EXPECT_EQ(store.Placement(ids[1]), "A/3/0");
    EXPECT_THAT(store.Enqueued(), IsEmpty());

    std::filesystem::create_directories(store.outbox.Root() / "A" / ".Priority");
    store.Manager().RunScheduler();
    EXPECT_THAT(store.Priority("A"), SizeIs(2));
    store.SendAll("A");
    store.Manager().RunScheduler();
    EXPECT_EQ(store.Placement(ids[0]), "A/2/0");
    EXPECT_EQ(store.Placement(ids[1]), "A/2/0");

    std::vector<std::string> lines = log.Taken();
    auto mentions = [&](const char* text) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    EXPECT_EQ(mentions("The outgoing queue of account A refuses messages"), 1);
    EXPECT_EQ(mentions("The outgoing queue of account A takes messages again"), 1);
}

// A report reads the counts while results come in and ticks apply them: they never run ahead of
// the results reported, never go down, and reach every result in the end.
TEST(OutgoingScheduler, CountsReadWhileTicksApplyResultsNeverRunAhead)
{
    SchedulerStore store;
    store.outbox.AddAccount("A", true);
    store.Manager().SetMaxRetryCount(0);
    auto job = store.MakeJob("A", 120);
    store.Manager().RunScheduler();
    const std::vector<std::filesystem::path> queued = store.Queued("A");
    ASSERT_THAT(queued, SizeIs(120));

    std::atomic<int> sentReported{0};
    std::atomic<int> failedReported{0};
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        for (std::size_t index = 0; index < queued.size(); ++index) {
            if (index % 3 == 0) {
                ++failedReported;
                store.Fail("A", queued[index]);
            } else {
                ++sentReported;
                store.Send("A", queued[index]);
            }
            store.Manager().RunScheduler();
        }
        done = true;
    });
    int sent = 0;
    int failed = 0;
    while (!done) {
        const int sentNow = job->GetSentCount();
        const int failedNow = job->GetFailedCount();
        ASSERT_LE(sentNow, sentReported.load());
        ASSERT_LE(failedNow, failedReported.load());
        ASSERT_GE(sentNow, sent);
        ASSERT_GE(failedNow, failed);
        sent = sentNow;
        failed = failedNow;
    }
    feeder.join();
    EXPECT_EQ(job->GetSentCount(), 80);
    EXPECT_EQ(job->GetFailedCount(), 40);
}

// A recipient deleted while its message is out leaves its id to nobody: the result that comes
// back (or came back and waits in the journal) books nothing onto a recipient added later,
// however the recipient went and whether the store restarted meanwhile.
TEST(OutgoingScheduler, TheResultOfADeletedRecipientIsNeverBookedOntoANewOne)
{
    struct Case {
        const char* name;
        bool resultFirst; // journalled before the recipient goes
        bool deleteJob;   // else its address is removed
        bool restart;
    };
    const std::vector<Case> cases = {
        {"address removed", false, false, false},
        {"address removed, restart", false, false, true},
        {"result journalled, address removed", true, false, false},
        {"job deleted, restart", false, true, true},
        {"result journalled, job deleted, restart", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_unique<SchedulerStore>();
        store->outbox.AddAccount("A", true);
        const std::int64_t jobId = store->MakeJob("A", 2)->GetId();
        store->Manager().RunScheduler();
        const std::filesystem::path oldMessage = store->Queued("A").back();
        const std::int64_t deleted = SchedulerStore::RecipientOf(oldMessage);
        ASSERT_EQ(deleted, store->RecipientIds(jobId).back()) << "the newest recipient";
        if (c.resultFirst)
            store->Send("A", oldMessage);
        if (c.deleteJob)
            store->Manager().DeleteJob(jobId);
        else
            store->Manager().RemoveUnsentRecipients(SchedulerStore::Address(1));
        if (c.restart) {
            const std::filesystem::path folder = store->folder;
            store.reset();
            store = std::make_unique<SchedulerStore>(folder, true);
            store->Manager().SynchronizeEnqueuedRecipients();
        }
        auto next = c.deleteJob ? store->MakeJob("A", 1) : store->Manager().FindJob(jobId);
        if (!c.deleteJob) {
            next->AddRecipient("new@example.org", "", "", false);
            next->Save();
        }
        const std::int64_t added = store->RecipientIds(next->GetId()).back();
        EXPECT_NE(added, deleted);
        if (!c.resultFirst)
            store->Send("A", oldMessage);
        store->Manager().RunScheduler();
        EXPECT_EQ(store->Placement(added), "A/0/0");
        EXPECT_THAT(store->QueuedRecipients("A"), testing::Contains(added));
    }
}

} // namespace

// The outgoing scheduler over real files: quotas and the three batches, the retry road through a
// job's accounts, failures of composition and queueing, the throttle's redistribution, and send
// results of deleted recipients.
#include "jobdaemon/JobManagerStore.h"
#include "jobdaemon/LocalTime.h"
#include "jobdaemon/OutgoingMailScheduler.h"
#include "jobdaemon/ThrottleRule.h"

#include "SchedulerFixture.h"
#include "support/ManualClock.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

    const std::string lastBefore = store.Text("SELECT max(id) FROM deliveries;");
    clock.Advance(minutes(61)); // the window has passed: A may send two
    store.Manager().RunScheduler();
    EXPECT_THAT(store.Queued("A"), SizeIs(2));
    // Counted anew; the scheduler may purge the past hour's rows now and then.
    EXPECT_EQ(store.Text("SELECT sum(delivery_count) FROM deliveries WHERE key = 'A' AND id > " +
                         lastBefore + ";"),
              "2");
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

// Composition or queueing that fails is one failed attempt under the retry policy; the
// recipient's enqueued mark goes when that failure is applied at the next tick.
TEST(OutgoingScheduler, ARecipientThatCannotBeComposedOrQueuedIsBookedAsAFailedAttempt)
{
    struct Case {
        const char* name;
        bool templateMissing;
        bool priorityFolder; // without one the queue refuses priority messages
        const char* error;
        bool deliveredOnRetry; // a retry is no longer a priority message
    };
    const std::vector<Case> cases = {
        {"no template", true, true, "No such template.", false},
        {"refused by the queue", false, false, "The outgoing queue did not accept the message.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock(Start);
        SchedulerStore store;
        store.outbox.AddAccount("A", c.priorityFolder);
        store.Manager().SetRetryInterval(minutes(10));
        store.Manager().SetMaxRetryCount(1);
        auto job = store.MakeJob("A", 1, 1, c.templateMissing ? "no-such-template" : "");
        const std::int64_t id = store.RecipientIds(job->GetId()).front();
        std::vector<std::string> errors;
        store.Manager().GetSignals().RecipientFailedWillRetry.connect(
            [&](const JobDaemon::Recipient&, const CMimeHeader&, const std::string& error) {
                errors.push_back(error);
            });

        store.Manager().RunScheduler();
        EXPECT_THAT(errors, ElementsAre(c.error));
        EXPECT_THAT(store.Queued("A"), IsEmpty());
        EXPECT_THAT(store.Enqueued(), ElementsAre(std::to_string(id)));
        store.Manager().RunScheduler();
        EXPECT_EQ(store.Placement(id), "A/4/1");
        EXPECT_THAT(store.Enqueued(), IsEmpty());

        clock.Advance(minutes(10));
        store.Manager().RunScheduler();
        if (c.deliveredOnRetry) {
            EXPECT_THAT(store.QueuedRecipients("A"), ElementsAre(id));
            EXPECT_THAT(store.Priority("A"), IsEmpty());
            continue;
        }
        store.Manager().RunScheduler(); // the second failure has no retry left
        EXPECT_EQ(store.Placement(id), "A/1/1");
        EXPECT_THAT(store.Enqueued(), IsEmpty());
    }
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

// The bulk operations of the job mapper: removal of unsent recipients by address, resending and
// retrying, deleting a list's jobs, rewriting every recipient, and copying and importing jobs.
#include "jobdaemon/JobImpl.h"

#include "JobStoreFixture.h"
#include "support/ManualClock.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using boost::posix_time::time_from_string;
using JobDaemon::Job;
using JobDaemon::JobMapper;
using JobDaemon::Recipient;
using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::JobStore;

// "email@account/type" of each recipient of the job, by address.
std::vector<std::string> Recipients(JobStore& store, std::int64_t jobId)
{
    // The inner join leaves out a recipient that is on no line, and the sorting lets the result be
    // compared with a fixed list. A job without accounts shows an empty account, as in "d@/0".
    return store.Column("SELECT email || '@' || lines.out_account_id || '/' || lines.type FROM "
                        "recipients JOIN lines ON lines.id = line_id WHERE lines.job_id = " +
                        std::to_string(jobId) + " ORDER BY email;");
}

// Jobs for the lists {L1}, {L1, L2}, {L2} and none; each with the pending "a", the sent "b" and
// the given-up "c".
struct ListJobs {
    explicit ListJobs(JobStore& store)
    {
        // The list guids are split at the blank, so the second job belongs to both lists and the
        // last one to none.
        for (const char* lists : {"{L1}", "{L1} {L2}", "{L2}", ""}) {
            auto job = store.Mapper().CreateRegularJob("", "uri");
            job->SetOutAccountIds(StringList("A", " "));
            job->SetSourceListGuids(StringList(lists, " "));
            // Saved with its account before the recipients are added, so that they land on the
            // lines of A.
            job->Save();
            store.AddStored(*job, "a");
            store.Update(store.AddStored(*job, "b"), [](Recipient& r) { r.SetSent(); });
            store.Update(store.AddStored(*job, "c"), [](Recipient& r) { r.GiveUp(); });
            ids.push_back(job->GetId());
        }
        // Connected after the jobs are built, so building them leaves nothing in the list of
        // changes. The slot holds a pointer to this object, so the object must stay where it is
        // while jobs can still change.
        store.signals.JobChanged.connect(
            [this](const Job& job) { changed.push_back(job.GetId()); });
    }

    std::vector<std::int64_t> ids;
    std::vector<std::int64_t> changed;
};

TEST(JobMapperBulk, RemovingUnsentRecipientsKeepsTheSentOnesAndOtherListsJobs)
{
    // The number is the line type: 0 pending, 1 given up, 2 sent.
    const std::vector<std::string> all = {"a@A/0", "b@A/2", "c@A/1"};
    const std::vector<std::string> sentOnly = {"b@A/2"};
    const std::vector<std::string> withoutA = {"b@A/2", "c@A/1"};
    struct Case {
        const char* name;
        // Addresses to remove, keyed by list guid; an empty guid stands for the jobs of every list
        // and of none.
        JobMapper::AddressesByList addresses;
        // Progress steps once per address, not per job or per removed recipient. Three addresses
        // for a list with two jobs make 3, an unknown address still counts, and a list no job
        // names adds nothing.
        int progress;
        std::vector<std::vector<std::string>> left; // per job
        std::vector<int> changed;                   // indexes of the jobs announced
    };
    // The last case, traced: {L1} takes "c" from jobs 0 and 1, then {L2} takes "a" from jobs 1 and
    // 2. Job 1 is left with the sent "b" and is announced twice, once per list.
    const std::vector<Case> cases = {
        {"one list", {{"{L1}", {"a", "b", "c"}}}, 3, {sentOnly, sentOnly, all, all}, {0, 1}},
        {"a list no job names", {{"{L9}", {"a"}}}, 0, {all, all, all, all}, {}},
        {"every job, one address unknown",
         {{"", {"a", "nobody"}}},
         2,
         {withoutA, withoutA, withoutA, withoutA},
         {0, 1, 2, 3}},
        {"addresses compare exactly", {{"", {"A"}}}, 1, {all, all, all, all}, {}},
        {"two lists",
         {{"{L1}", {"c"}}, {"{L2}", {"a"}}},
         2,
         {{"a@A/0", "b@A/2"}, {"b@A/2"}, withoutA, all},
         {0, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobStore store;
        ListJobs jobs(store);
        int progress = 0;
        store.Mapper().RemoveUnsentRecipients(c.addresses, [&] { ++progress; });
        EXPECT_EQ(progress, c.progress);
        for (std::size_t index = 0; index < jobs.ids.size(); ++index)
            EXPECT_EQ(Recipients(store, jobs.ids[index]), c.left[index]) << "job " << index;
        std::vector<std::int64_t> expectedChanged;
        for (int index : c.changed)
            expectedChanged.push_back(jobs.ids[index]);
        // Compared in order and with repeats, so an announcement for a job that lost no recipient
        // fails the case.
        EXPECT_EQ(jobs.changed, expectedChanged);
        EXPECT_THAT(store.BrokenLines(), IsEmpty());
    }

    JobStore store;
    ListJobs jobs(store);
    // The form with a single address reaches jobs of any list; job 3, which has none, shows it.
    store.Mapper().RemoveUnsentRecipients("c");
    EXPECT_EQ(Recipients(store, jobs.ids[3]), (std::vector<std::string>{"a@A/0", "b@A/2"}));
}

// A job through A and B with a recipient in each state: pending, given up on A and on B, sent on
// B, waiting for its third attempt on B.
TEST(JobMapperBulk, RetryLineTakesBackTheFirstAccountsGivenUpOnesResendEveryUnsentOne)
{
    for (bool resend : {false, true}) {
        SCOPED_TRACE(resend ? "resend" : "retry line");
        // The clock is fixed because both operations set the next attempt to the current time,
        // which the query below reads as 20240601T080000.
        ManualClock clock(time_from_string("2024-06-01 08:00:00"));
        JobStore store;
        auto job = store.Mapper().CreateRegularJob("", "uri");
        job->SetOutAccountIds(StringList("A B", " "));
        job->Save();
        store.AddStored(*job, "pending");
        store.Update(store.AddStored(*job, "gaveUpA"), [](Recipient& r) { r.GiveUp(); });
        store.Update(store.AddStored(*job, "gaveUpB"), [](Recipient& r) {
            r.MoveToNextOutAccount();
            r.GiveUp();
        });
        store.Update(store.AddStored(*job, "sentB"), [](Recipient& r) {
            r.MoveToNextOutAccount();
            r.SetSent();
        });
        // Two scheduled retries bring the retry count to 2, so the reset to 0 can be seen below.
        store.Update(store.AddStored(*job, "waitingB"), [](Recipient& r) {
            r.MoveToNextOutAccount();
            r.ScheduleRetry(time_from_string("2024-06-02 00:00:00"));
            r.ScheduleRetry(time_from_string("2024-06-02 00:00:00"));
        });
        int changes = 0;
        // Connected once the recipients are in place, so the count covers the operation alone: one
        // announcement for the job, however many recipients move.
        store.signals.JobChanged.connect([&](const Job&) { ++changes; });

        if (resend)
            store.Mapper().ResendJob(job->GetId());
        else
            store.Mapper().RetryLine(job->GetId());

        EXPECT_EQ(changes, 1);
        // Reads the pending line of A, where recipients taken back end up, with count 0 and the
        // time of the call. The inner query sorts first so that the joined text has a fixed order.
        EXPECT_EQ(store.Text("SELECT group_concat(email || ':' || retry_count || ':' || "
                             "next_retry_at, ' ') FROM (SELECT * FROM recipients WHERE line_id = "
                             "(SELECT id FROM lines WHERE type = 0 AND out_account_id = 'A') "
                             "ORDER BY email);"),
                  resend ? "gaveUpA:0:20240601T080000 gaveUpB:0:20240601T080000 "
                           "pending:0:20240601T080000 waitingB:0:20240601T080000"
                         : "gaveUpA:0:20240601T080000 pending:0:20240601T080000");
        // Resending moves every unsent recipient to the first account, even those already on B.
        // Retrying the line takes back the one given up on A and leaves B's given-up (1) and
        // waiting (4) ones alone. The sent one stays put in both.
        EXPECT_EQ(Recipients(store, job->GetId()),
                  resend ? (std::vector<std::string>{"gaveUpA@A/0", "gaveUpB@A/0", "pending@A/0",
                                                     "sentB@B/2", "waitingB@A/0"})
                         : (std::vector<std::string>{"gaveUpA@A/0", "gaveUpB@B/1", "pending@A/0",
                                                     "sentB@B/2", "waitingB@B/4"}));
        EXPECT_THAT(store.BrokenLines(), IsEmpty());
    }
    JobStore store;
    store.Mapper().ResendJob(42); // no such job: nothing happens
    store.Mapper().RetryLine(42);
}

TEST(JobMapperBulk, DeletingAListsJobsTakesThoseWithItsGuidOnly)
{
    JobStore store;
    ListJobs jobs(store);
    std::vector<std::int64_t> deleted;
    store.signals.JobDeleted.connect([&](std::int64_t id) { deleted.push_back(id); });
    int progress = 0;

    store.Mapper().DeleteJobsOfSourceList("{L1}", [&] { ++progress; });

    // Progress counts jobs here: the first two name {L1}, and the second is deleted although it
    // also belongs to {L2}.
    EXPECT_EQ(progress, 2);
    EXPECT_THAT(deleted, ElementsAre(jobs.ids[0], jobs.ids[1]));
    EXPECT_EQ(store.Mapper().GetAllJobIds(), (std::vector<std::int64_t>{jobs.ids[2], jobs.ids[3]}));
    // The two jobs left have 3 recipients each, and one account with five line types each, which
    // makes 6 recipients and 10 lines. Anything above that would be rows left behind by the
    // deleted jobs.
    EXPECT_EQ(store.Int("SELECT count(*) FROM recipients;"), 6);
    EXPECT_EQ(store.Int("SELECT count(*) FROM lines;"), 10);
}

TEST(JobMapperBulk, UpdatingAllRecipientsSavesAndAnnouncesTheChangedOnes)
{
    JobStore store;
    ListJobs jobs(store);
    // The callback sees each recipient together with its job and just changes the object; saving
    // it is up to the mapper.
    store.Mapper().UpdateAllRecipients([&](const Job& job, Recipient& recipient) {
        if (job.GetId() == jobs.ids[2] && recipient.GetEmail() == "c")
            recipient.SetSent();
    });
    EXPECT_THAT(jobs.changed, ElementsAre(jobs.ids[2]));
    EXPECT_EQ(Recipients(store, jobs.ids[2]),
              (std::vector<std::string>{"a@A/0", "b@A/2", "c@A/2"}));
    // The same address in another job was passed to the callback too but not changed, so it stays
    // given up.
    EXPECT_EQ(Recipients(store, jobs.ids[1]),
              (std::vector<std::string>{"a@A/0", "b@A/2", "c@A/1"}));
}

// Importing merges a job into the job of the same template (keeping that job's active flag and
// its recipients) and copies any other whole; every recipient keeps its state.
TEST(JobMapperBulk, ImportingJobsMergesByTemplateAndCopiesTheRest)
{
    // Two named stores, so that both databases exist side by side during the import.
    JobStore source(std::string("source"));
    // This job differs from its counterpart in the target in class, name, accounts and active
    // flag, so each check below shows which side won.
    auto shared = source.Mapper().CreateTemporaryJob("news", "uri-shared");
    shared->SetOutAccountIds(StringList("A B", " "));
    shared->SetSourceListGuids(StringList("{L1}", " "));
    shared->SetReturnPath("bounce@example.org");
    shared->ClearFlags(Job::ActiveFlag);
    shared->Save();
    source.AddStored(*shared, "a");
    source.Update(source.AddStored(*shared, "b"), [](Recipient& r) {
        r.MoveToNextOutAccount();
        r.SetSent();
    });
    source.Update(source.AddStored(*shared, "c"), [](Recipient& r) { r.GiveUp(); });
    // Has no accounts, and no job in the target uses its template, so it must be copied as a new
    // job.
    auto other = source.Mapper().CreateTemporaryJob("reply", "uri-other");
    source.AddStored(*other, "d");

    JobStore target(std::string("target"));
    // Shares nothing but the template address with the source job, and that is what the import
    // matches on.
    auto existing = target.Mapper().CreateRegularJob("old name", "uri-shared");
    existing->SetOutAccountIds(StringList("C", " "));
    existing->Save();
    target.AddStored(*existing, "z");
    int imported = 0;
    target.signals.JobsImported.connect([&] { ++imported; });
    int progress = 0;

    target.Mapper().ImportJobsFrom(source.Mapper(), [&] { ++progress; });

    EXPECT_EQ(imported, 1);
    EXPECT_EQ(progress, 4 + 2) << "one per recipient and one per job";
    // Looked up by the id it had before, so merging must change this job in place and not replace
    // it.
    auto merged = target.Mapper().FindJob(existing->GetId());
    EXPECT_EQ(merged->GetName(), "news");
    EXPECT_EQ(merged->GetOutAccountIds(), StringList("A B", " "));
    EXPECT_EQ(merged->GetSourceListGuids(), StringList("{L1}", " "));
    EXPECT_EQ(merged->GetReturnPath(), "bounce@example.org");
    // The source job was inactive and temporary, but the target's job keeps its own active flag
    // and class.
    EXPECT_TRUE(merged->HasFlags(Job::ActiveFlag));
    EXPECT_NE(dynamic_cast<JobDaemon::RegularJob*>(merged.get()), nullptr);
    // The target's own "z" was pending on C. The merged job no longer has that account, so "z" has
    // moved to the pending line of A, and the imported ones keep their account and type.
    EXPECT_EQ(Recipients(target, merged->GetId()),
              (std::vector<std::string>{"a@A/0", "b@B/2", "c@A/1", "z@A/0"}));
    auto copied = target.Mapper().FindJobByTemplateUri("uri-other");
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(dynamic_cast<JobDaemon::TemporaryJob*>(copied.get()), nullptr);
    EXPECT_EQ(Recipients(target, copied->GetId()), (std::vector<std::string>{"d@/0"}));
    EXPECT_EQ(Recipients(source, shared->GetId()),
              (std::vector<std::string>{"a@A/0", "b@B/2", "c@A/1"}))
        << "the source is unchanged";
    EXPECT_THAT(target.BrokenLines(), IsEmpty());
}

} // namespace

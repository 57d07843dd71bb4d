/*
 * Exercises JobMapper against a JobStore fixture that each test builds afresh, so tests share no
 * rows. A job owns five lines per outgoing account, and a recipient's state is the line it sits
 * on: type 0 is pending, 2 sent and 4 waiting for a retry. Tests usually change a Recipient in
 * memory, save it through the mapper, then check the outcome through job counts, a second read or
 * plain SQL on the tables. Signals are observed by connecting lambdas before the action under
 * test.
 */
#include "jobdaemon/Exception.h"
#include "jobdaemon/JobImpl.h"
#include "jobdaemon/JobMapperSchema.h"

#include "JobStoreFixture.h"
#include "support/ManualClock.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <future>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using boost::posix_time::minutes;
using boost::posix_time::time_from_string;
using JobDaemon::Job;
using JobDaemon::JobMapper;
using JobDaemon::Recipient;
using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::JobStore;

std::string Address(int index)
{
    return "member" + std::to_string(index) + "@example.org";
}



// The accounts of the job's lines in the order of their ids.
std::string LineAccounts(JobStore& store, std::int64_t jobId)
{
    // The sort sits in a subquery because group_concat joins rows as they arrive, while an ORDER
    // BY outside would act on the single aggregated row. With an empty separator, five lines for A
    // followed by five for B read as AAAAABBBBB.
    return store.Text("SELECT group_concat(out_account_id, '') FROM (SELECT out_account_id FROM "
                      "lines WHERE job_id = " +
                      std::to_string(jobId) + " ORDER BY id);");
}

// Changing a job's account list must carry existing recipients over to the new first account
// without altering their state, while saving an identical list must leave both recipients and
// lines alone.
TEST(JobMapper, OutgoingAccountChangesKeepEveryRecipientOnTheNewFirstAccount)
{
    // The before and after lists are separated by spaces and their order matters, since the first
    // account is the one recipients fall back to. A placement reads as account, slash, line type.
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        std::string lines;
        std::vector<std::string> placements; // of the pending, retrying and sent recipient
    };
    // In the "A B" to "B A" case, the pending recipient goes from A/0 to B/0 and the other two end
    // on B with types 4 and 2 kept. In the "same order" case, the pending one stays on A/0 and the
    // other two stay on B, where MoveToNextOutAccount had put them. When the list is emptied,
    // recipients sit on lines with an empty account, hence "/0".
    const std::vector<Case> cases = {
        {"A to B,C", "A", "B C", "BBBBBCCCCC", {"B/0", "B/4", "B/2"}},
        {"A,B to C", "A B", "C", "CCCCC", {"C/0", "C/4", "C/2"}},
        {"same order", "A B", "A B", "AAAAABBBBB", {"A/0", "B/4", "B/2"}},
        {"reordered", "A B", "B A", "BBBBBAAAAA", {"B/0", "B/4", "B/2"}},
        {"emptied", "A B", "", "", {"/0", "/4", "/2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobStore store;
        auto job = store.Mapper().CreateRegularJob("", "uri");
        job->SetOutAccountIds(StringList(c.before, " "));
        job->Save();
        std::int64_t pending = store.AddStored(*job, "p@example.org");
        std::int64_t retrying = store.AddStored(*job, "r@example.org");
        std::int64_t sent = store.AddStored(*job, "s@example.org");
        // Moving on to the next account first makes the "same order" case meaningful: a save that
        // wrongly sent everyone back to the first account would show up as A/4 instead of B/4.
        store.Update(retrying, [&](Recipient& recipient) {
            recipient.MoveToNextOutAccount();
            recipient.ScheduleRetry(time_from_string("2020-01-01 00:00:00"));
        });
        store.Update(sent, [&](Recipient& recipient) {
            recipient.MoveToNextOutAccount();
            recipient.SetSent();
        });
        const std::string lineIdsBefore =
            store.Text("SELECT group_concat(id, ',') FROM lines ORDER BY id;");

        job->SetOutAccountIds(StringList(c.after, " "));
        job->Save();

        EXPECT_EQ(LineAccounts(store, job->GetId()), c.lines);
        EXPECT_EQ(store.Placement(pending), c.placements[0]);
        EXPECT_EQ(store.Placement(retrying), c.placements[1]);
        EXPECT_EQ(store.Placement(sent), c.placements[2]);
        // Equal ids show that the lines were kept, not deleted and made again with the same
        // accounts.
        if (c.before == c.after) {
            EXPECT_EQ(store.Text("SELECT group_concat(id, ',') FROM lines ORDER BY id;"),
                      lineIdsBefore);
        }
        EXPECT_THAT(store.BrokenLines(), IsEmpty());
    }
}

// A job's counts combine two sources: the recipients already on a line in the database, and
// results that so far exist only as audit records. Neither source may be left out, and a recipient
// found in both must not be counted twice.
TEST(JobMapper, CountsAddTheResultsRecordedInTheAuditFile)
{
    JobStore store;
    auto job = store.Mapper().CreateRegularJob("", "uri");
    job->SetOutAccountIds(StringList("A", " "));
    std::vector<std::int64_t> ids;
    for (int index = 0; index < 15; ++index)
        ids.push_back(store.AddStored(*job, Address(index)));
    for (int index = 0; index < 10; ++index)
        store.Update(ids[index], [](Recipient& recipient) { recipient.SetSent(); });
    auto& audit = store.Mapper().GetAuditMapper();
    const std::int64_t jobId = job->GetId();

    // Recipients 10 to 12 are still pending in the database and sent only according to the audit,
    // so the count is 10 + 3 = 13.
    for (int index = 10; index < 13; ++index)
        audit.RecordSent(ids[index], jobId);
    EXPECT_EQ(job->GetSentCount(), 13);

    // A recipient already on the sent line with a record of its sending counts once.
    audit.ApplyAndClear([](const auto&) {});
    // Clearing with a callback that does nothing drops the three earlier records without storing
    // them, which takes the count back to 10. Recipient 9 is already on the sent line, so of these
    // three records only those for 10 and 11 add to it: 10 + 2 = 12.
    audit.RecordSent(ids[9], jobId);
    audit.RecordSent(ids[10], jobId);
    audit.RecordSent(ids[11], jobId);
    EXPECT_EQ(job->GetSentCount(), 12);

    // These records change the retry and failed counts but not the total, which stays at the 15
    // stored recipients. Recipient 12 is pending again since its record was cleared, so the job
    // still has unsent recipients.
    audit.RecordWillRetry(ids[13], jobId);
    audit.RecordGaveUp(ids[14], jobId);
    EXPECT_EQ(job->GetRetryCount(), 1);
    EXPECT_EQ(job->GetFailedCount(), 1);
    EXPECT_EQ(job->GetRecipientCount(), 15);
    EXPECT_TRUE(job->HasUnsentRecipients());
}

// A count is a read: it answers from the last committed state while another thread's change is
// under way, instead of queueing for the writers' turn behind it (and, after the busy time-out,
// failing as a change "not made").
TEST(JobMapper, CountsAnswerWhileAnotherThreadChangesTheStore)
{
    JobStore store;
    auto job = store.Mapper().CreateRegularJob("", "uri");
    job->SetOutAccountIds(StringList("A", " "));
    const std::int64_t first = store.AddStored(*job, Address(0));
    const std::int64_t second = store.AddStored(*job, Address(1));
    store.Update(first, [](Recipient& recipient) { recipient.SetSent(); });

    // The two promises fix the interleaving without sleeps: "changing" tells the main thread that
    // the update is made but uncommitted, and "finish" holds the transaction open until the count
    // has been read.
    std::promise<void> changing;
    std::promise<void> finish;
    std::thread writer([&] {
        SqliteDatabase::ScopedTransaction change(store.Mapper());
        store.Update(second, [](Recipient& recipient) { recipient.SetSent(); });
        changing.set_value();
        finish.get_future().wait();
        change.Commit();
    });
    changing.get_future().wait();
    // Starting from -1 keeps a count that never arrived apart from a real count of zero.
    int sentDuringChange = -1;
    // A non-fatal check is needed here. An early return, or an exception leaving the test, would
    // skip finish and join, and destroying a thread that is still joinable ends the whole program.
    EXPECT_NO_THROW(sentDuringChange = job->GetSentCount());
    finish.set_value();
    writer.join();
    // Only the first recipient was committed at the time of the read, so the answer is 1; the
    // second joins it after the commit.
    EXPECT_EQ(sentDuringChange, 1);
    EXPECT_EQ(job->GetSentCount(), 2);
}

// Saving has to resolve a recipient's job and account to a line. An account the job doesn't have
// falls back to the job's first account, but a job that doesn't exist is an error and nothing is
// stored.
TEST(JobMapper, SavingARecipientFindsItsLineOrRefuses)
{
    JobStore store;
    auto job = store.Mapper().CreateRegularJob("", "uri");
    job->SetOutAccountIds(StringList("A B", " "));
    job->Save();

    Recipient stray = job->CreateRecipient("x@example.org", "", "", false);
    // The id -1 marks a recipient that has no row yet. Its account "gone" is not in the job's list
    // "A B", so it is expected on A/0, just like the ordinary recipient above.
    Recipient onUnknownAccount(-1, job->GetId(), "y@example.org", "", "", false, "gone",
                               {}, 0, false, &store.Mapper());
    store.Mapper().SaveRecipient(false, false, stray);
    store.Mapper().SaveRecipient(false, false, onUnknownAccount);
    EXPECT_THAT(store.Column("SELECT lines.out_account_id || '/' || lines.type FROM recipients "
                             "JOIN lines ON lines.id = line_id ORDER BY recipients.id;"),
                ElementsAre("A/0", "A/0"));

    // The store holds a single job, so an id 100 higher matches none.
    Recipient orphan(-1, job->GetId() + 100, "z@example.org", "", "", false, "A", {}, 0, false,
                     &store.Mapper());
    try {
        store.Mapper().SaveRecipient(false, false, orphan);
        // ADD_FAILURE records the failure and carries on, so the test still reaches the row count
        // below, which tells whether the refused recipient was inserted anyway.
        ADD_FAILURE() << "a recipient without a job was saved";
    } catch (const JobDaemon::Exception& error) {
        EXPECT_STREQ(error.what(), "Invalid recipient record: no corresponding job.");
    }
    EXPECT_EQ(store.Int("SELECT count(*) FROM recipients;"), 2);
}

// Saving a recipient that is just as it was read must be silent, while a real change is stored and
// announced once. Values are checked on a fresh read, because the object in memory would show the
// change even if nothing had been written.
TEST(JobMapper, OnlyAChangedRecipientIsWrittenAndAnnounced)
{
    JobStore store;
    auto job = store.Mapper().CreateRegularJob("", "uri");
    std::int64_t id = store.AddStored(*job, "a@example.org", true);
    int changes = 0;
    // Connected after the recipient is added, so that storing it can't affect the count of
    // changes.
    store.signals.JobChanged.connect([&](const Job& changed) {
        EXPECT_EQ(changed.GetId(), job->GetId());
        ++changes;
    });

    auto recipient = store.Mapper().FindRecipient(id);
    EXPECT_TRUE(recipient->IsPriority());
    store.Mapper().SaveRecipient(false, true, *recipient);
    EXPECT_EQ(changes, 0);

    // A failed priority recipient waits on the retry line and has lost its priority.
    recipient->ScheduleRetry(time_from_string("2020-01-01 00:00:00"));
    store.Mapper().SaveRecipient(false, true, *recipient);
    EXPECT_EQ(changes, 1);
    // The account part is empty because this job was never given any accounts.
    EXPECT_EQ(store.Placement(id), "/4");
    auto reread = store.Mapper().FindRecipient(id);
    EXPECT_FALSE(reread->IsPriority());
    EXPECT_EQ(reread->GetRetryCount(), 1);
    EXPECT_EQ(reread->GetNextRetryTime(), time_from_string("2020-01-01 00:00:00"));

    reread->GiveUp();
    store.Mapper().SaveRecipient(false, false, *reread);
    EXPECT_TRUE(store.Mapper().FindRecipient(id)->IsGivenUp());
}

// Eligible recipients are those of active jobs on the given account that are not marked as
// enqueued and, if waiting for a retry, whose retry time has come. The clock is set by hand so
// that due and not yet due are exact.
TEST(JobMapper, EligibleRecipientsAreDueUnqueuedAndOfActiveJobsInAStableOrder)
{
    ManualClock clock(time_from_string("2024-05-01 12:00:00"));
    JobStore store;
    auto first = store.Mapper().CreateRegularJob("", "uri");
    auto second = store.Mapper().CreateRegularJob("", "uri");
    auto inactive = store.Mapper().CreateRegularJob("", "uri");
    for (auto* job : {first.get(), second.get(), inactive.get()})
        job->SetOutAccountIds(StringList("A", " "));
    inactive->ClearFlags(Job::ActiveFlag);

    // The second job's recipient is stored first and so gets the lower id. It still comes last in
    // the results below, which shows that recipients are ordered by job before id.
    std::int64_t secondPending = store.AddStored(*second, "s1@example.org");
    std::int64_t firstPending = store.AddStored(*first, "f1@example.org");
    std::int64_t firstPriority = store.AddStored(*first, "f2@example.org", true);
    std::int64_t enqueued = store.AddStored(*first, "f3@example.org");
    std::int64_t retryDue = store.AddStored(*first, "f4@example.org");
    std::int64_t retryLater = store.AddStored(*first, "f5@example.org");
    store.AddStored(*inactive, "i1@example.org");
    store.Update(retryDue, [](Recipient& r) { r.ScheduleRetry(time_from_string("2024-05-01 11:00:00")); });
    store.Update(retryLater, [](Recipient& r) { r.ScheduleRetry(time_from_string("2024-05-01 13:00:00")); });
    store.Mapper().SetEnqueued({enqueued}, true, false);
    // Marking the same recipient again must leave one row, not fail or add another.
    store.Mapper().SetEnqueued({enqueued}, true, false);
    EXPECT_EQ(store.Int("SELECT count(*) FROM enqueued_recipients;"), 1);

    JobMapper& mapper = store.Mapper();
    EXPECT_THAT(mapper.GetEligibleRecipients("A", 0, false, false), IsEmpty());
    // With the last flag set, only priority recipients are returned; with the one before it set,
    // only plain pending ones, which leaves out the due retry as well.
    EXPECT_THAT(mapper.GetEligibleRecipients("A", 10, false, true), ElementsAre(firstPriority));
    EXPECT_THAT(mapper.GetEligibleRecipients("A", 10, true, false),
                ElementsAre(firstPending, secondPending));
    EXPECT_THAT(mapper.GetEligibleRecipients("A", 10, false, false),
                ElementsAre(firstPending, firstPriority, retryDue, secondPending));
    // The limit cuts the ordered list from the front, so these are the first two of the four
    // above.
    EXPECT_THAT(mapper.GetEligibleRecipients("A", 2, false, false),
                ElementsAre(firstPending, firstPriority));
    EXPECT_THAT(mapper.GetEligibleRecipients("B", 10, false, false), IsEmpty());

    clock.Advance(minutes(90));
    // The empty list marks nobody, and the last flag drops the marks made earlier, so the enqueued
    // recipient becomes eligible. The clock now reads 13:30, which is past the 13:00 retry. Within
    // a job, pending come before priority and then retries, so the enqueued one precedes
    // firstPriority despite its higher id.
    mapper.SetEnqueued({}, true, true);
    EXPECT_THAT(mapper.GetEligibleRecipients("A", 10, false, false),
                ElementsAre(firstPending, enqueued, firstPriority, retryDue, retryLater,
                            secondPending));
}

// Signals raised inside a transaction are held back until it commits, and a rollback discards
// them, so listeners never hear of a change that didn't last.
TEST(JobMapper, SignalsFireOnlyForWhatWasCommitted)
{
    JobStore store;
    std::vector<std::string> heard;
    store.signals.JobCreated.connect([&](std::int64_t id) { heard.push_back("created " + std::to_string(id)); });
    store.signals.JobDeleted.connect([&](std::int64_t id) { heard.push_back("deleted " + std::to_string(id)); });
    auto job = store.Mapper().CreateRegularJob("", "uri");
    const std::int64_t id = job->GetId();
    EXPECT_THAT(heard, ElementsAre("created " + std::to_string(id)));

    heard.clear();
    {
        // Leaving this scope without Commit rolls the deletion back. The job must still exist
        // afterwards and the held signal must not arrive late.
        SqliteDatabase::ScopedTransaction transaction(store.Mapper());
        store.Mapper().DeleteJob(id, true);
        EXPECT_THAT(heard, IsEmpty());
    }
    EXPECT_THAT(heard, IsEmpty());
    EXPECT_TRUE(store.Mapper().JobExists(id));
    {
        SqliteDatabase::ScopedTransaction transaction(store.Mapper());
        store.Mapper().DeleteJob(id, true);
        transaction.Commit();
    }
    EXPECT_THAT(heard, ElementsAre("deleted " + std::to_string(id)));
    EXPECT_FALSE(store.Mapper().JobExists(id));
}

// Deleting one job must clear its rows from every dependent table and leave another job's rows
// untouched, so both jobs get a recipient and an enqueued mark.
TEST(JobMapper, DeletingAJobTakesItsLinesRecipientsAndEnqueuedMarks)
{
    JobStore store;
    auto job = store.Mapper().CreateRegularJob("", "uri");
    auto other = store.Mapper().CreateRegularJob("", "uri");
    std::int64_t mine = store.AddStored(*job, "a@example.org");
    std::int64_t theirs = store.AddStored(*other, "b@example.org");
    store.Mapper().SetEnqueued({mine, theirs}, true, false);
    store.Mapper().DeleteJob(job->GetId(), false);
    EXPECT_THAT(store.Column("SELECT id FROM recipients;"), ElementsAre(std::to_string(theirs)));
    EXPECT_THAT(store.Column("SELECT recipient_id FROM enqueued_recipients;"),
                ElementsAre(std::to_string(theirs)));
    // The five lines left are the other job's: a job without accounts still has one set of lines,
    // under the empty account.
    EXPECT_EQ(store.Int("SELECT count(*) FROM lines;"), 5);
    job->SetName("changed");
    EXPECT_THROW(job->Save(), JobDaemon::Exception); // "No such job." once its row is gone
    job->SetModified(false);
}

// The callback moves each recipient to another line while the walk is still going on. The walk
// must therefore not depend on the lines, or it could skip recipients or meet them twice.
TEST(JobMapper, ForEachRecipientStreamsEveryRecipientOnceInIdOrderWhileTheyAreRewritten)
{
    JobStore store;
    auto job = store.Mapper().CreateRegularJob("", "uri");
    auto other = store.Mapper().CreateRegularJob("", "uri");
    for (int index = 0; index < 1234; ++index) {
        // Every third recipient has priority and so starts on a different line from the rest,
        // which makes the order by line differ from the order by id.
        job->AddRecipient(Address(index), "", "", index % 3 == 0);
        if (index % 10 == 0)
            other->AddRecipient(Address(index), "", "", false);
    }
    job->Save();
    other->Save();

    std::vector<std::int64_t> visited;
    SqliteDatabase::ScopedTransaction transaction(store.Mapper());
    store.Mapper().ForEachRecipient(job->GetId(), [&](Recipient& recipient) {
        EXPECT_EQ(recipient.GetJobId(), job->GetId());
        visited.push_back(recipient.GetId());
        recipient.SetSent();
        store.Mapper().SaveRecipient(true, false, recipient);
    });
    transaction.Commit();
    EXPECT_EQ(visited.size(), 1234u);
    // is_sorted accepts equal neighbours, so the set is needed to rule out a recipient visited
    // twice.
    EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end()));
    EXPECT_EQ(std::set<std::int64_t>(visited.begin(), visited.end()).size(), visited.size());
    EXPECT_EQ(visited, store.Mapper().GetRecipientIds(job->GetId()));
    EXPECT_EQ(job->GetSentCount(), 1234);
    EXPECT_EQ(other->GetSentCount(), 0);
}

// Errors from the mapper carry the path of the database file, both when opening is refused and
// when a later call fails.
TEST(JobMapper, DatabaseErrorsNameTheFile)
{
    auto folder = testsupport::MakeScratchFolder("later");
    {
        // The inner scope closes this connection before the mapper opens the same file. A user
        // version one above the current one makes the file look as if a later program had written
        // it.
        SqliteDatabase database(folder / "jobs.db3");
        database.GetConnection()->setuserversion(JobDaemon::JobMapperSchema::CurrentVersion + 1);
    }
    TemplateRepository templates(folder / "messages.db3");
    JobDaemon::Signals signals;
    try {
        JobMapper mapper(folder / "jobs.db3", templates, signals);
        ADD_FAILURE() << "a later version was opened";
    } catch (const JobDaemon::Exception& error) {
        EXPECT_EQ(std::string(error.what()),
                  "JobMapper error (" + (folder / "jobs.db3").string() +
                      "): Configuration created using a later version of this software. Please "
                      "update the program to the latest version.");
    }

    JobStore store;
    int wiped = 0;
    store.signals.AllJobsDeleted.connect([&] { ++wiped; });
    auto job = store.Mapper().CreateRegularJob("", "uri");
    // DeleteAll removes the audit file too and leaves the mapper without a usable database, so
    // lookups throw until Open is called again, which then starts with no jobs.
    store.Mapper().DeleteAll();
    EXPECT_EQ(wiped, 1);
    EXPECT_FALSE(std::filesystem::exists(store.folder / "jobs.db3.audit"));
    try {
        store.Mapper().FindJob(job->GetId());
        ADD_FAILURE() << "a job was found in a deleted database";
    } catch (const JobDaemon::Exception& error) {
        EXPECT_THAT(error.what(), testing::StartsWith("JobMapper error (" +
                                                      (store.folder / "jobs.db3").string() +
                                                      "): "));
    }
    job->SetModified(false);
    store.Mapper().Open(store.folder / "jobs.db3");
    EXPECT_THAT(store.Mapper().GetAllJobIds(), IsEmpty());
}

// Every line counts exactly the recipients on it, and every account of a job has its five
// lines, whatever mix of operations ran: recipients added in batches, moved between states and
// accounts (some through values read before their job's accounts changed), accounts changed and
// reordered, jobs deleted and made anew.
TEST(JobMapper, EveryLineCountsTheRecipientsOnItAfterARandomMixOfOperations)
{
    JobStore store;
    JobMapper& mapper = store.Mapper();
    std::mt19937 random(20240501);
    // The generator's output for a given seed is fixed by the C++ standard, but that of the
    // library's distributions is not, so a plain remainder keeps the run repeatable everywhere.
    // The bound must be above zero, which is why empty lists are tested before picking from them.
    auto pick = [&](int below) { return int(random() % unsigned(below)); };
    const std::vector<std::string> accountSets = {"", "A", "B", "A B", "B A", "A B C", "C A"};
    std::vector<std::unique_ptr<Job>> jobs;
    for (int index = 0; index < 3; ++index)
        jobs.push_back(mapper.CreateRegularJob("", "uri"));
    std::vector<std::unique_ptr<Recipient>> heldValues; // read earlier, saved later
    int added = 0;

    for (int step = 0; step < 400; ++step) {
        Job& job = *jobs[std::size_t(pick(int(jobs.size())))];
        std::vector<std::int64_t> ids = mapper.GetRecipientIds(job.GetId());
        switch (pick(7)) {
        case 0:
            for (int count = pick(30); count > 0; --count)
                job.AddRecipient(Address(added++), "", "", pick(2) == 0);
            job.Save();
            break;
        case 1:
            job.SetOutAccountIds(StringList(accountSets[std::size_t(pick(int(accountSets.size())))], " "));
            job.Save();
            break;
        case 2:
        case 3:
            if (!ids.empty()) {
                auto recipient = mapper.FindRecipient(ids[std::size_t(pick(int(ids.size())))]);
                switch (pick(4)) {
                case 0: recipient->SetSent(); break;
                case 1: recipient->GiveUp(); break;
                case 2:
                    // Once there is no further account to move to, the recipient starts over from
                    // the first.
                    if (!recipient->MoveToNextOutAccount())
                        recipient->MoveToFirstOutAccount();
                    recipient->ScheduleRetry(time_from_string("2024-01-01 00:00:00"));
                    break;
                // The recipient is kept unsaved for a later step. The continue goes to the next
                // step of the outer loop, so the pointer just moved away is not used by the save
                // below.
                default: heldValues.push_back(std::move(recipient)); continue;
                }
                mapper.SaveRecipient(false, pick(2) == 0, *recipient);
            }
            break;
        case 4:
            if (!heldValues.empty()) {
                JobDaemon::RecipientBuffer buffer;
                for (auto& held : heldValues) {
                    // Held recipients are unchanged since they were read, and an unchanged
                    // recipient would not be written. Marking them forces a save with an account
                    // and state that may be out of date by now.
                    held->SetModified(true);
                    // A recipient whose job has been deleted in the meantime would be refused, so
                    // it is left out and destroyed by the clear below.
                    if (mapper.JobExists(held->GetJobId()))
                        buffer.Add(std::move(held));
                }
                heldValues.clear();
                mapper.SaveRecipients(buffer);
            }
            break;
        case 5:
            mapper.SetEnqueued(ids, pick(2) == 0, pick(4) == 0);
            break;
        default:
            // Deletion happens in about one step in 28 (one in seven, then one in four), which
            // gives jobs time to gather recipients and account changes first.
            if (pick(4) == 0) {
                mapper.DeleteJob(job.GetId(), false);
                job.SetModified(false);
                // The deleted job's slot gets a new job, so there are always three to pick from.
                // The assignment destroys the old Job object, so anything done to it has to come
                // before.
                for (auto& slot : jobs) {
                    if (slot.get() == &job)
                        slot = pick(2) ? mapper.CreateRegularJob("", "uri")
                                       : mapper.CreateTemporaryJob("", "uri");
                }
            }
            break;
        }
        std::vector<std::string> broken = store.BrokenLines();
        // Checking after each step and stopping at the first broken line names the step that
        // caused it; the fixed seed lets that step be reached again.
        ASSERT_THAT(broken, IsEmpty()) << "after step " << step;
    }
    EXPECT_EQ(store.Int("SELECT count(*) FROM recipients WHERE line_id NOT IN (SELECT id FROM "
                        "lines);"),
              0);
}

} // namespace

// The job manager as the one entry into the job store: journalled results applied before
// recipients are reset, deleting and reopening the database, template changes, copies, and the
// job store in the engine's context.
#include "engine/EngineRegistry.h"
#include "jobdaemon/Exception.h"
#include "jobdaemon/JobImpl.h"
#include "jobdaemon/JobManagerStore.h"
#include "jobdaemon/ThrottleRule.h"

#include "SchedulerFixture.h"
#include "support/SqliteScript.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using JobDaemon::Job;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testsupport::SchedulerStore;

// ResendJob has to apply results that were reported but not yet written to the tables. If it reset
// the recipients first, the one already sent would look pending and get the message twice.
TEST(JobManager, ResendingRightAfterASendReportKeepsThatRecipientSent)
{
    SchedulerStore store;
    store.outbox.AddAccount("A", true);
    store.outbox.AddAccount("B", true);
    auto job = store.MakeJob("A B", 3);
    store.Manager().RunScheduler();
    const auto queued = store.Queued("A");
    ASSERT_THAT(queued, SizeIs(3));
    // The ids are taken from the queued messages now, so that each placement below can be matched
    // with the result reported for it.
    std::vector<std::int64_t> ids;
    for (const auto& message : queued)
        ids.push_back(SchedulerStore::RecipientOf(message));
    store.Send("A", queued[0]); // reported, not yet applied
    // One failure is reported under the retry limit in force so far and the other under a limit of
    // 0; resending must bring both back to pending.
    store.Fail("A", queued[1]);
    store.Manager().SetMaxRetryCount(0);
    store.Fail("A", queued[2]);

    store.Manager().ResendJob(job->GetId());

    std::vector<std::string> placements;
    for (std::int64_t id : ids)
        placements.push_back(store.Placement(id));
    // The middle number is the line type: the first recipient stays sent (2), the two failed ones
    // are pending again (0).
    EXPECT_THAT(placements, ElementsAre("A/2/0", "A/0/0", "A/0/0"));
    // A recipient still listed as enqueued would be passed over by the next scheduler run, so the
    // list has to be empty for the two to be queued again.
    EXPECT_THAT(store.Enqueued(), IsEmpty());
    store.Manager().RunScheduler();
    EXPECT_THAT(store.QueuedRecipients("A"), SizeIs(2));
}

TEST(JobManager, DeleteAllLeavesNoTablesUntilTheNextOpen)
{
    SchedulerStore store;
    store.MakeJob("A", 2);
    // The rules are kept in the jobs database too, so they must be gone after the reopening below.
    store.Manager().GetDeliveryThrottle().SetRules("A", {JobDaemon::ThrottleRule(5, 60)});
    std::vector<std::string> heard;
    store.Manager().GetSignals().AllJobsDeleted.connect([&] { heard.push_back("all deleted"); });

    store.Manager().DeleteAll();

    EXPECT_THAT(heard, ElementsAre("all deleted"));
    EXPECT_FALSE(std::filesystem::exists(store.folder / "jobs.db3.audit"));
    // Caught by hand and not with EXPECT_THROW because the text is checked as well. Just its
    // beginning is compared, which leaves the part after the bracket free.
    try {
        store.Manager().FindJob(1);
        ADD_FAILURE() << "a lookup without tables";
    } catch (const JobDaemon::Exception& error) {
        EXPECT_THAT(error.what(), testing::StartsWith("JobMapper error ("));
    }
    // Opening builds the tables anew at the last schema version. From then on an unknown id gives
    // a null pointer again instead of an exception.
    store.Manager().Open(store.folder / "jobs.db3");
    EXPECT_EQ(store.Text("PRAGMA user_version;"), "16");
    EXPECT_EQ(store.Manager().FindJob(1), nullptr);
    EXPECT_THAT(store.Manager().GetDeliveryThrottle().GetRules("A"), IsEmpty());
}

TEST(JobManager, TouchingATemplateAnnouncesItsJobOnly)
{
    SchedulerStore store;
    auto job = store.MakeJob("A", 1);
    std::vector<std::int64_t> changed;
    store.Manager().GetSignals().JobTemplateChanged.connect(
        [&](const Job& touched) { changed.push_back(touched.GetId()); });
    // A template no job uses must be passed over silently, so the list below holds the one id from
    // the second call.
    store.Manager().TouchJobOfTemplate("no job has this");
    store.Manager().TouchJobOfTemplate(job->GetTemplateUri());
    EXPECT_THAT(changed, ElementsAre(job->GetId()));
}

TEST(JobManager, CopyJobMakesAJobOfTheSameClassAndFieldsWithoutRecipients)
{
    SchedulerStore store;
    // A temporary job is used so that the cast below can tell a copy of the same class from one
    // that was made a regular job.
    auto source = store.Manager().CreateTemporaryJob("reply", store.Template());
    source->SetOutAccountIds(StringList("A B", " "));
    source->SetSourceListGuids(StringList("{L1} {L2}", " "));
    source->SetReturnPath("bounce@example.org");
    source->ClearFlags(Job::ActiveFlag);
    // Gives the source something the copy must leave out. The test never saves the source itself;
    // CopyJob has to do that, as the last expectation checks.
    source->AddRecipient("m@example.org", "", "", false);

    auto copy = store.Manager().CopyJob(*source);

    EXPECT_NE(copy->GetId(), source->GetId());
    EXPECT_NE(dynamic_cast<JobDaemon::TemporaryJob*>(copy.get()), nullptr);
    EXPECT_EQ(copy->GetName(), "reply");
    EXPECT_EQ(copy->GetTemplateUri(), source->GetTemplateUri());
    EXPECT_EQ(copy->GetOutAccountIds(), source->GetOutAccountIds());
    EXPECT_EQ(copy->GetSourceListGuids(), source->GetSourceListGuids());
    EXPECT_EQ(copy->GetReturnPath(), "bounce@example.org");
    EXPECT_FALSE(copy->HasFlags(Job::ActiveFlag));
    EXPECT_EQ(copy->GetRecipientCount(), 0);
    EXPECT_EQ(source->GetRecipientCount(), 1) << "the source was saved first";
}

TEST(JobManager, AResultReportedWhileTheStoreIsClosedStaysWithTheStore)
{
    SchedulerStore store;
    store.outbox.AddAccount("A", true);
    store.MakeJob("A", 1);
    store.Manager().RunScheduler();
    store.Manager().Close();
    // The report arrives with no database open and must not throw into the thread that sends.
    EXPECT_NO_THROW(store.Send("A", store.Queued("A").front())) << "the sender thread";
    store.Manager().Open(store.folder / "jobs.db3");
    store.Manager().RunScheduler();
    // The report was not applied, so the recipient is still pending. It also stays listed as
    // enqueued, and that entry keeps the second scheduler run from queueing it again.
    EXPECT_EQ(store.Placement(1), "A/0/0");
    EXPECT_THAT(store.Enqueued(), ElementsAre("1")) << "not scheduled again before a restart";
}

// The engine builds the store over its outgoing queue and, once every store is built, lists as
// enqueued exactly the recipients whose messages wait in the outbox.
TEST(JobManagerStore, EntersTheEngineContextMatchedWithTheOutbox)
{
    class Registry : public EngineRegistry {
    public:
        std::filesystem::path GetDataFolder() override { return folder; }
        std::filesystem::path folder = testsupport::MakeScratchFolder("registry");
    } registry;
    const std::filesystem::path outboxFolder = registry.folder / "Outbox";
    std::filesystem::create_directories(outboxFolder);
    {
        // An earlier session in the same folder: three messages are queued, the first is sent, and
        // the second scheduler run applies that result. The block ends before the registry opens
        // the files, leaving messages for recipients 2 and 3.
        SchedulerStore earlier(registry.folder, true);
        earlier.outbox.AddAccount("A", true);
        earlier.MakeJob("A", 3);
        earlier.Manager().RunScheduler();
        earlier.Send("A", earlier.Queued("A").front());
        earlier.Manager().RunScheduler();
        // An entry without a message in the outbox, which the matching at start has to remove.
        earlier.file.Execute("INSERT INTO enqueued_recipients (recipient_id) VALUES (99);");
    }
    // The outgoing queue is registered over the same outbox folder, so the job store can compare
    // its list with the messages left there.
    registry.RegisterStore(EngineStoreSlot::SendDaemon, [&](EngineContext&) {
        return std::make_unique<FakeOutbox>(outboxFolder);
    });
    JobDaemon::RegisterJobStore(registry);

    JobDaemon::JobManager& manager = JobDaemon::GetJobManager(registry);

    SqliteDatabase file(registry.folder / "jobs.db3");
    EXPECT_THAT(testsupport::QueryTexts(file, "SELECT recipient_id FROM enqueued_recipients "
                                              "ORDER BY 1;"),
                ElementsAre("2", "3"));
    EXPECT_EQ(&JobDaemon::GetJobManager(registry), &manager);
    // Closing and reopening must keep the manager object itself, because the reference taken above
    // is used again afterwards.
    registry.CloseStores();
    registry.ReopenStores();
    EXPECT_NE(manager.FindJob(1), nullptr);
}

} // namespace

namespace {

TEST(JobManager, ReplacingAnOutgoingAccountRewritesEveryJobNamingItOrNone)
{
    SchedulerStore store;
    // The jobs cover the account in first place, in second place, together with its replacement,
    // and not at all.
    const std::int64_t jobs[] = {store.MakeJob("a b", 1)->GetId(), store.MakeJob("b a", 1)->GetId(),
                                 store.MakeJob("a r", 1)->GetId(), store.MakeJob("b", 1)->GetId()};
    // Looks the jobs up again on each call, so it shows what the store holds and not an older job
    // object.
    const auto accounts = [&] {
        std::vector<std::vector<std::string>> all;
        for (std::int64_t id : jobs)
            all.push_back(store.Manager().FindJob(id)->GetOutAccountIds().Items());
        return all;
    };
    const auto before = accounts();

    // An injected failure at the third job leaves the first one as it was too.
    testsupport::CreateDatabaseFromScript(
        "CREATE TRIGGER refuse BEFORE UPDATE ON jobs WHEN new.id = " + std::to_string(jobs[2]) +
            " BEGIN SELECT RAISE(ABORT, 'injected'); END;",
        store.folder / "jobs.db3");
    EXPECT_THROW(store.Manager().ReplaceOutAccount("a", "r"), std::exception);
    EXPECT_EQ(accounts(), before);

    // The trigger is stored in the database file, so it would refuse the second attempt too if it
    // stayed.
    testsupport::CreateDatabaseFromScript("DROP TRIGGER refuse;", store.folder / "jobs.db3");
    store.Manager().ReplaceOutAccount("a", "r");
    // Replacing a in "a r" would name r twice, so the list shrinks to a single r. The job with
    // just b is unchanged.
    const std::vector<std::vector<std::string>> after = {{"r", "b"}, {"b", "r"}, {"r"}, {"b"}};
    EXPECT_EQ(accounts(), after);
    EXPECT_EQ(store.Placement(store.RecipientIds(jobs[0]).at(0)), "r/0/0")
        << "the recipients moved with the account";
}

} // namespace

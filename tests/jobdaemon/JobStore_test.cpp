// The job store as message delivery and the job store updater see it, in the engine's context
// over a real jobs.db3, template repository, lists and members: jobs made, found, copied and
// merged through the job handles, private stores that never send, outgoing accounts replaced,
// and what the updater's calls do to pending mail, a deleted list's shared jobs above all.
#include "jobdaemon/JobStore.h"

#include "engine/EngineRegistry.h"
#include "engine/JobStoreUpdater.h"
#include "jobdaemon/JobImpl.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/JobMapper.h"
#include "memberdaemon/MemberRecord.h"

#include "support/FakeOutbox.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "utility/runtime/ZqkException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using Texts = std::vector<std::string>;

// Points the engine's data folder at a scratch folder. The folder is public because the fixture
// puts the outbox inside it.
class Registry : public EngineRegistry {
public:
    fs::path GetDataFolder() override { return folder; }
    fs::path folder = testsupport::MakeScratchFolder("registry");
};

// An engine context with the real job store in its slot and a fake outbox in the send daemon's
// slot. Tests act through the delivery interfaces and check the result through the store's
// manager, which reads the jobs anew.
class JobStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(outboxFolder_);
        // The factory captures the fixture and reads outboxFolder_ when it is called, so the
        // fixture must outlive the registry's use of it.
        registry_.RegisterStore(EngineStoreSlot::SendDaemon, [this](EngineContext&) {
            return std::make_unique<FakeOutbox>(outboxFolder_);
        });
        JobDaemon::RegisterJobStore(registry_);
        // This reaches the main store's manager only; a private store has its own manager and
        // needs the same call.
        Store().GetManager().SetSchedulerPacing(std::chrono::milliseconds(0));
    }

    JobStore& Store() { return registry_.GetStore<JobStore>(EngineStoreSlot::JobStore); }
    FakeOutbox& Outbox() { return registry_.GetStore<FakeOutbox>(EngineStoreSlot::SendDaemon); }

    // Returns the uri under which the template was saved. Tests find jobs by this uri, so MakeJob
    // saves a new template for every job.
    std::string Template(const std::string& subject)
    {
        CMessage message;
        message.SetFrom("List <list@example.org>");
        message.SetSubject(subject);
        message.SetBody("Hello.", false);
        return registry_.GetTemplateRepository().SaveNewTemplate(message);
    }

    // A saved job of a new template through the accounts, for the lists, with the recipients.
    std::unique_ptr<DeliveryDaemon::IJob> MakeJob(DeliveryDaemon::IJobStore& store,
                                                  const std::string& accounts,
                                                  const std::string& listGuids,
                                                  const Texts& recipients)
    {
        std::unique_ptr<DeliveryDaemon::IJob> job = store.CreateRegularJob(Template("News"));
        job->SetName("News");
        // Accounts and list guids come as one string separated by spaces; an empty string stands
        // for none.
        job->SetOutAccountIds(StringList(accounts, " "));
        job->SetSourceListGuids(StringList(listGuids, " "));
        for (const std::string& email : recipients)
            job->AddRecipient(email, "", "", false);
        // So few recipients do not fill a batch and would stay in the handle's buffer. Saving lets
        // other handles and the manager see them.
        job->Save();
        return job;
    }

    // Reads the stored job afresh instead of asking a test's handle. Sent recipients are included,
    // so an address missing here was really removed. The job must exist, because FindJob gives
    // null for an unknown id.
    Texts RecipientsOf(std::int64_t jobId)
    {
        Texts emails;
        Store().GetManager().FindJob(jobId)->ForEachRecipient(
            [&](JobDaemon::Recipient& recipient) { emails.push_back(recipient.GetEmail()); });
        return emails;
    }

    // Must be declared before outboxFolder_, whose initializer reads the registry's folder.
    Registry registry_;
    fs::path outboxFolder_ = registry_.folder / "Outbox";
};

TEST_F(JobStoreTest, JobsAreMadeFoundAndReadThroughTheirHandles)
{
    EXPECT_EQ(Store().FindJobByTemplateUri("no job has this"), nullptr);

    std::unique_ptr<DeliveryDaemon::IJob> made =
        MakeJob(Store(), "A B", "{L1}", {"ann@example.org", "bob@example.org"});
    // Set after MakeJob has saved, so it takes a second Save before another handle can read it.
    made->SetReturnPath("bounce@example.org");
    made->Save();
    std::unique_ptr<DeliveryDaemon::IJob> found =
        Store().FindJobByTemplateUri(made->GetTemplateUri());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetId(), made->GetId());
    // The delivery interface has setters for the name and return path but no getters, so the test
    // casts to the concrete handle and, through it, reaches the job behind it.
    auto& handle = dynamic_cast<JobStore::Job&>(*found);
    EXPECT_EQ(handle.GetName(), "News");
    EXPECT_EQ(handle.GetJob().GetReturnPath(), "bounce@example.org");
    EXPECT_TRUE(found->ContainsEmail("bob@example.org"));
    // The ids come in the order of adding: ids[0] is ann and ids[1] is bob.
    const std::vector<std::int64_t> ids = found->GetRecipientIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(found->GetRecipientEmail(ids[1]), "bob@example.org");
    EXPECT_EQ(found->ComposeRecipientMessage(ids[0]).GetSubject(), "News");

    std::unique_ptr<DeliveryDaemon::IJob> other = MakeJob(Store(), "A", "", {"eve@example.org"});
    // This id exists in the same database but under another job, so a lookup by id alone would
    // find it. The handle has to check the owner as well; the id 100 higher stands for one that no
    // job has.
    const std::int64_t foreign = other->GetRecipientIds().front();
    EXPECT_THROW(found->GetRecipientEmail(foreign), CZqkException) << "another job's recipient";
    EXPECT_THROW(found->ComposeRecipientMessage(foreign + 100), CZqkException);

    std::unique_ptr<DeliveryDaemon::IJob> temporary = Store().CreateTemporaryJob(Template("Once"));
    // Two casts: the reference cast unwraps the handle and would throw on a wrong class, the
    // pointer cast tests the class of the job inside and gives null.
    EXPECT_NE(
        dynamic_cast<JobDaemon::TemporaryJob*>(&dynamic_cast<JobStore::Job&>(*temporary).GetJob()),
        nullptr);
    // The copy is a job of its own on the same template and starts without recipients. From here
    // on two jobs share one template uri.
    std::unique_ptr<DeliveryDaemon::IJob> copy = Store().CopyJob(*found);
    EXPECT_NE(copy->GetId(), found->GetId());
    EXPECT_EQ(copy->GetTemplateUri(), found->GetTemplateUri());
    EXPECT_TRUE(copy->GetRecipientIds().empty());
}

// The handles and stores of another kind are refused, not misread.
TEST_F(JobStoreTest, AHandleOrStoreOfAnotherKindIsRefused)
{
    // Fulfils the interface with empty answers. The expected std::bad_cast shows that the class of
    // the handle is what gets refused, not its id.
    class OtherJob : public DeliveryDaemon::IJob {
    public:
        std::int64_t GetId() override { return 1; }
        void AddRecipient(const std::string&, const std::string&, const std::string&, bool) override
        {
        }
        bool ContainsEmail(const std::string&) override { return false; }
        std::vector<std::int64_t> GetRecipientIds() override { return {}; }
        std::string GetRecipientEmail(std::int64_t) override { return {}; }
        CMessage ComposeRecipientMessage(std::int64_t) override { return {}; }
        std::string GetTemplateUri() override { return {}; }
        void SetOutAccountIds(const StringList&) override {}
        void SetSourceListGuids(const StringList&) override {}
        void SetName(const std::string&) override {}
        void SetReturnPath(const std::string&) override {}
        void Save() override {}
    } other;
    EXPECT_THROW(Store().CopyJob(other), std::bad_cast);

    class OtherStore : public DeliveryDaemon::IJobStore {
    public:
        std::unique_ptr<DeliveryDaemon::IJob> FindJobByTemplateUri(const std::string&) override
        {
            return nullptr;
        }
        std::unique_ptr<DeliveryDaemon::IJob> CreateRegularJob(const std::string&) override
        {
            return nullptr;
        }
        std::unique_ptr<DeliveryDaemon::IJob> CreateTemporaryJob(const std::string&) override
        {
            return nullptr;
        }
        std::unique_ptr<DeliveryDaemon::IJob> CopyJob(DeliveryDaemon::IJob&) override
        {
            return nullptr;
        }
        void Close() override {}
        void DeleteAll() override {}
        void MergeFrom(DeliveryDaemon::IJobStore&, const Progress&) override {}
        DeliveryDaemon::IJobStoreFactory& GetFactory() override
        {
            return JobStore::Factory::Instance();
        }
    } otherStore;
    EXPECT_THROW(Store().MergeFrom(otherStore, {}), std::bad_cast);
}

TEST_F(JobStoreTest, APrivateStoreNeverSendsAndMergesIntoTheMainStore)
{
    // The outbox knows account A, so the private job has somewhere to go and an empty folder below
    // is not due to a missing account.
    Outbox().AddAccount("A", true);
    const fs::path privateFolder = testsupport::MakeScratchFolder("private");
    // The private store has its own folder and jobs.db3 but shares the template repository, which
    // keeps the template uris valid after the merge.
    std::unique_ptr<DeliveryDaemon::IJobStore> privateStore =
        Store().GetFactory().Create(privateFolder, registry_.GetTemplateRepository());
    EXPECT_TRUE(fs::exists(privateFolder / "jobs.db3"));
    std::unique_ptr<DeliveryDaemon::IJob> job =
        MakeJob(*privateStore, "A", "{L1}", {"ann@example.org", "bob@example.org"});
    auto& privateManager = dynamic_cast<JobStore&>(*privateStore).GetManager();
    privateManager.SetSchedulerPacing(std::chrono::milliseconds(0));
    // Two recipients are pending for account A at this moment, so a store that sends would leave
    // two files.
    privateManager.RunScheduler();
    EXPECT_THAT(Outbox().Files(outboxFolder_ / "A"), IsEmpty()) << "nothing leaves a private store";

    int progress = 0;
    Store().MergeFrom(*privateStore, [&] { ++progress; });
    EXPECT_GT(progress, 0);
    // Looked up by template uri and not by id, because ids are given out by each database for
    // itself.
    std::unique_ptr<DeliveryDaemon::IJob> merged =
        Store().FindJobByTemplateUri(job->GetTemplateUri());
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->GetRecipientIds().size(), 2u);
    // The same two recipients that stayed in the private store now give one file each.
    Store().GetManager().RunScheduler();
    EXPECT_EQ(Outbox().Files(outboxFolder_ / "A").size(), 2u) << "the main store sends";
}

TEST_F(JobStoreTest, ReplacingAnOutgoingAccountWritesOnlyTheJobsThatUseIt)
{
    std::unique_ptr<DeliveryDaemon::IJob> usingA = MakeJob(Store(), "A B", "", {"a@example.org"});
    std::unique_ptr<DeliveryDaemon::IJob> other = MakeJob(Store(), "C", "", {"c@example.org"});
    std::vector<std::int64_t> written;
    // Connected after both jobs are made, so the list holds only the writes that the replacement
    // causes.
    Store().GetManager().GetSignals().JobChanged.connect(
        [&](const JobDaemon::Job& job) { written.push_back(job.GetId()); });

    Store().ReplaceOutAccountId("A", "Z");

    // Exactly one write, for the job with A among its accounts. A notice for the job on C would
    // mean that it was rewritten without need.
    EXPECT_THAT(written, ElementsAre(usingA->GetId()));
    // Z takes the position of A, since the order of the accounts decides which one is first and
    // which comes next.
    EXPECT_EQ(Store().GetManager().FindJob(usingA->GetId())->GetOutAccountIds(),
              StringList("Z B", " "));
    EXPECT_EQ(Store().GetManager().FindJob(other->GetId())->GetOutAccountIds(),
              StringList("C", " "));
}

// Leaving one list takes nobody off the mail of another: in a job made for both lists, an address
// still on the other list stays.
TEST_F(JobStoreTest, AMemberLeavingOneListKeepsTheMailOfTheOtherListsOfASharedJob)
{
    const std::vector<std::string> both = {"ann@example.org", "bob@example.org"};
    std::unique_ptr<DeliveryDaemon::IJob> own = MakeJob(Store(), "A", "{L1}", both);
    std::unique_ptr<DeliveryDaemon::IJob> shared = MakeJob(Store(), "A", "{L1} {L2}", both);
    // Stands for the member lists: only ann is on {L2}, and nobody is on any other list.
    auto onL2 = [](const std::string& guid, const std::string& email) {
        return guid == "{L2}" && email == "ann@example.org";
    };
    JobStoreUpdater::ITargetJobStore& target = Store();

    // Both addresses leave {L1}. The first job has no other list, so both go. For the shared job
    // the test is asked about {L2}: ann is on it and stays, bob is not and goes.
    target.RemoveUnsentRecipients({{"{L1}", both}}, onL2, {});
    EXPECT_THAT(RecipientsOf(own->GetId()), IsEmpty());
    EXPECT_THAT(RecipientsOf(shared->GetId()), ElementsAre("ann@example.org"));
    // Without a membership test nobody is on another list.
    target.RemoveUnsentRecipients({{"{L2}", both}}, {}, {});
    // The call above took ann off although {L1} is still a list of the job, because there was no
    // test to vouch for her.
    EXPECT_THAT(RecipientsOf(shared->GetId()), IsEmpty());
}

TEST_F(JobStoreTest, TheUpdatersCallsFollowTemplatesAndAddresses)
{
    std::unique_ptr<DeliveryDaemon::IJob> news =
        MakeJob(Store(), "A", "{L1}", {"ann@example.org", "bob@example.org"});
    std::unique_ptr<DeliveryDaemon::IJob> other =
        MakeJob(Store(), "A", "{L2}", {"ann@example.org", "bob@example.org"});
    JobStoreUpdater::ITargetJobStore& target = Store();

    target.RenameJobOfTemplate(news->GetTemplateUri(), "Follow-up: Welcome");
    EXPECT_EQ(Store().GetManager().FindJob(news->GetId())->GetName(), "Follow-up: Welcome");
    std::vector<std::int64_t> touched;
    // A touch is checked by its signal alone, which must name the one job of that template.
    Store().GetManager().GetSignals().JobTemplateChanged.connect(
        [&](const JobDaemon::Job& job) { touched.push_back(job.GetId()); });
    target.TouchJobOfTemplate(other->GetTemplateUri());
    EXPECT_THAT(touched, ElementsAre(other->GetId()));

    // Limited to jobs made for {L1}: the same address in the job for {L2} stays.
    target.RemoveUnsentRecipients({{"{L1}", {"ann@example.org"}}}, {}, {});
    EXPECT_THAT(RecipientsOf(news->GetId()), ElementsAre("bob@example.org"));
    EXPECT_THAT(RecipientsOf(other->GetId()), ElementsAre("ann@example.org", "bob@example.org"));
    // Takes no list, so bob leaves both jobs. The first is then empty but still exists until it is
    // deleted by its template.
    target.RemoveUnsentRecipientsEverywhere("bob@example.org");
    EXPECT_THAT(RecipientsOf(news->GetId()), IsEmpty());
    EXPECT_THAT(RecipientsOf(other->GetId()), ElementsAre("ann@example.org"));

    // A uri without a job is accepted silently; templates need not have one.
    target.DeleteJobOfTemplate("no job has this");
    target.DeleteJobOfTemplate(news->GetTemplateUri());
    EXPECT_EQ(Store().GetManager().FindJob(news->GetId()), nullptr);
    EXPECT_NE(Store().GetManager().FindJob(other->GetId()), nullptr);

    // The template is gone whatever the job store says: its failure is logged, not raised.
    Store().DeleteAll();
    // Starts after DeleteAll, so the one entry counted below can only come from the failed
    // deletion.
    testsupport::LogCapture log;
    // DeleteAll has taken the tables away, so even the search for the job fails inside the mapper.
    EXPECT_NO_THROW(target.DeleteJobOfTemplate(other->GetTemplateUri()));
    EXPECT_EQ(log.Taken().size(), 1u);
    EXPECT_THAT(log.Taken().front(), testing::HasSubstr("could not be deleted: JobMapper error"));
}

// A broadcast to lists A and B is one job. Deleting list A takes away the jobs made for A alone,
// and from the shared job only A's own unsent recipients: those that are members of A and of no
// other list of the job. The members of B, the typed addresses and what was sent stay.
TEST_F(JobStoreTest, DeletingOneListKeepsTheMailOfTheListsThatShareItsJobs)
{
    DataLayer::CMailingLists& lists = registry_.GetMailingLists();
    DataLayer::CMailingList a = lists.GetAt(lists.Append(true));
    DataLayer::CMailingList b = lists.GetAt(lists.Append(true));
    auto addMember = [](const DataLayer::CMailingList& list, const std::string& email) {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        list.GetMembers().Insert(member);
    };
    // Together with the next loop this gives each case an address: two on A alone, one on both
    // lists and one on B alone. The typed address used later is on neither.
    for (const char* email : {"a-only@example.org", "both@example.org", "a-sent@example.org"})
        addMember(a, email);
    for (const char* email : {"both@example.org", "b-only@example.org"})
        addMember(b, email);
    // Nothing below calls the updater. It listens to the signals of the lists and templates, so it
    // must exist before the list is deleted and stay alive during the deletion.
    JobStoreUpdater updater(Store(), registry_.GetDataChangeSignals(),
                            registry_.GetTemplateRepository().GetSignals());

    std::unique_ptr<DeliveryDaemon::IJob> ownJob =
        MakeJob(Store(), "A", a.GetGuid(), {"a-only@example.org", "both@example.org"});
    // One recipient for each reason to stay or go, all unsent until a-sent is marked below.
    std::unique_ptr<DeliveryDaemon::IJob> shared =
        MakeJob(Store(), "A", a.GetGuid() + " " + b.GetGuid(),
                {"a-only@example.org", "both@example.org", "b-only@example.org",
                 "typed@example.org", "a-sent@example.org"});
    std::unique_ptr<DeliveryDaemon::IJob> bJob =
        MakeJob(Store(), "A", b.GetGuid(), {"both@example.org", "b-only@example.org"});
    std::unique_ptr<JobDaemon::Recipient> sent;
    // The handle offers only ids and addresses, so the id is found by address and the full
    // recipient is fetched from the manager.
    for (std::int64_t id : shared->GetRecipientIds()) {
        if (shared->GetRecipientEmail(id) == "a-sent@example.org")
            sent = Store().GetManager().FindRecipient(id);
    }
    ASSERT_NE(sent, nullptr);
    // Marked and saved before the deletion. Otherwise a-sent, a member of A alone, would be
    // removed just like a-only.
    sent->SetSent();
    sent->GetJobMapper()->SaveRecipient(false, false, *sent);

    int progress = 0;
    a.Delete([&] { ++progress; });

    EXPECT_EQ(Store().GetManager().FindJob(ownJob->GetId()), nullptr);
    std::unique_ptr<JobDaemon::Job> kept = Store().GetManager().FindJob(shared->GetId());
    ASSERT_NE(kept, nullptr);
    // The deleted list is also taken out of the job's lists, so the job now belongs to B alone.
    EXPECT_EQ(kept->GetSourceListGuids(), StringList(b.GetGuid(), " "));
    // Of five recipients only a-only goes: both is also on B, b-only was never on A, typed is on
    // no list and a-sent has its mail already.
    EXPECT_THAT(RecipientsOf(shared->GetId()),
                UnorderedElementsAre("both@example.org", "b-only@example.org", "typed@example.org",
                                     "a-sent@example.org"));
    EXPECT_THAT(RecipientsOf(bJob->GetId()),
                UnorderedElementsAre("both@example.org", "b-only@example.org"));
    EXPECT_GE(progress, 2);
}

} // namespace

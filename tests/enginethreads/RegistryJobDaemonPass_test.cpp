// The job daemon's pass over real stores (jobs.db3, scheduler.db3, the send daemon's outbox):
// a job takes its list's outgoing account and its recipients become queued messages, a
// broadcast that has fallen due is dispatched and queued too, and the retry settings reach the
// job manager without breaking the pass.
#include "enginethreads/RegistryJobDaemonPass.h"

#include "datalayer/CMailingList.h"
#include "deliverydaemon/BroadcastScheduler.h"
#include "engine/EngineRegistry.h"
#include "engine/TemplateRepository.h"
#include "enginethreads/SendDaemonStore.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/JobManagerStore.h"
#include "mime/Message.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// A registry on a scratch folder has the job, broadcast and send daemon stores registered, and
// RunRegistryJobDaemonPass then works on them as a whole. The test never queues a message itself:
// it prepares an account, a list, a job and later a broadcast, runs the pass, and judges it by the
// accounts written to the job and by the number of messages queued on the account.
class Registry : public EngineRegistry {
public:
    std::filesystem::path GetDataFolder() override { return folder; }
    std::filesystem::path folder = testsupport::MakeScratchFolder("registry");
};

std::size_t QueuedCount(EngineRegistry& registry, const std::string& account)
{
    std::size_t count = 0;
    // A failed query is reported as a test failure with the last error's text, so it cannot pass
    // for an empty queue.
    EXPECT_TRUE(registry.GetStore<SendDaemonStore>(EngineStoreSlot::SendDaemon)
                    .GetQueuedMessageCount(account, count))
        << GetLastErrorMessage();
    return count;
}

TEST(RegistryJobDaemonPass, QueuesAJobsRecipientsOnItsListsAccountAndDispatchesDueBroadcasts)
{
    Registry registry;
    RegisterSendDaemonStore(registry);
    JobDaemon::RegisterJobStore(registry);
    DeliveryDaemon::RegisterBroadcastStores(registry);
    SetSettingInt(60, Settings::Service::MinSendRetry);
    SetSettingInt(2, Settings::Service::OutgoingRetryCount);

    SendDaemon::CSendDaemon& daemon = GetRegistrySendDaemon(registry);
    std::string account;
    ASSERT_TRUE(daemon.AddAccount(account)) << GetLastErrorMessage();
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    list.SetName("News");
    // Only the list is given the account. The job below is saved with none, so whatever account it
    // has after the pass was taken from this list.
    list.SetOutgoingAccountIds(account);

    CMessage message;
    message.SetSubject("Issue 1");
    message.SetBody("Hello", false);
    const std::string uri = registry.GetTemplateRepository().SaveNewTemplate(message);
    JobDaemon::JobManager& manager = JobDaemon::GetJobManager(registry);
    std::unique_ptr<JobDaemon::Job> job = manager.CreateRegularJob("Issue 1", uri);
    job->SetSourceListGuids(StringList(list.GetGuid(), " "));
    for (const char* email : {"ann@example.org", "bob@example.org"})
        job->AddRecipient(email, "", "", false);
    job->Save();

    RunRegistryJobDaemonPass(registry);
    // The job is loaded again because the pass changes the stored one, not the object held here.
    EXPECT_EQ(manager.FindJob(job->GetId())->GetOutAccountIds(), StringList(account, " "));
    EXPECT_EQ(QueuedCount(registry, account), 2u);

    // Long overdue: the next pass dispatches it and its one recipient is queued as well.
    MemberDaemon::MemberRecord member;
    // Eve joins after the first pass, and the first job's recipients were added by hand, so only
    // the broadcast to the list can reach her.
    member.SetEmail("eve@example.org");
    list.GetMembers().Insert(member);
    CMessage broadcastMessage;
    broadcastMessage.SetSubject("Flash");
    const std::string broadcastUri =
        registry.GetTemplateRepository().SaveNewTemplate(broadcastMessage);
    DeliveryDaemon::BroadcastTarget target;
    target.AddList(list.GetGuid());
    DeliveryDaemon::GetBroadcastScheduler(registry).Schedule(DeliveryDaemon::ScheduledBroadcast(
        broadcastUri, target, StringList(account, " "), "",
        boost::posix_time::time_from_string("2024-05-06 12:00:00")));
    // Scheduling alone queues nothing, even for a time long past; the dispatch is the pass's work.
    EXPECT_EQ(QueuedCount(registry, account), 2u);
    RunRegistryJobDaemonPass(registry);
    // The second pass also guards against repetition: ann, bob and eve make 3, and a broadcast
    // dispatched twice or a recipient queued again would raise the count.
    RunRegistryJobDaemonPass(registry);
    EXPECT_EQ(QueuedCount(registry, account), 3u);
    // Closes the stores while the derived registry is still whole, since its folder member is
    // destroyed before the base class part.
    registry.CloseStores();
}

} // namespace

// The main engine thread keeps the job store updater for its life: while it exists, a blocked
// address leaves the pending mail of the registry's job store at once, and a member leaving one
// of a job's lists leaves it unless the member store has the address on another of them; once
// the thread is gone, nothing follows the data any more.
#include "enginethreads/MainThreadImpl.h"

#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/JobStore.h"
#include "memberdaemon/MemberRecord.h"

#include "support/FakeOutbox.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class Registry : public EngineRegistry {
public:
    std::filesystem::path GetDataFolder() override { return folder; }
    std::filesystem::path folder = testsupport::MakeScratchFolder("registry");
};

TEST(JobStoreUpdating, TheMainEngineThreadKeepsPendingMailInStepWhileItExists)
{
    Registry registry;
    std::filesystem::create_directories(registry.folder / "Outbox");
    registry.RegisterStore(EngineStoreSlot::SendDaemon, [&](EngineContext&) {
        return std::make_unique<FakeOutbox>(registry.folder / "Outbox");
    });
    JobDaemon::RegisterJobStore(registry);
    JobStore& store = registry.GetStore<JobStore>(EngineStoreSlot::JobStore);
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    DataLayer::CMailingList tea = lists.GetAt(lists.Append(true));
    DataLayer::CMailingList coffee = lists.GetAt(lists.Append(true));
    std::unique_ptr<DeliveryDaemon::IJob> job = store.CreateRegularJob("uri:news");
    job->SetSourceListGuids(StringList(tea.GetGuid() + " " + coffee.GetGuid(), " "));
    for (const char* email :
         {"ann@example.org", "bob@example.org", "eve@example.org", "joe@example.org"})
        job->AddRecipient(email, "", "", false);
    job->Save();
    auto addMember = [](const DataLayer::CMailingList& list, const std::string& email) {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        list.GetMembers().Insert(member);
        return member.GetId();
    };
    const std::int32_t joeOnTea = addMember(tea, "joe@example.org");
    addMember(coffee, "joe@example.org");
    const std::int32_t annOnTea = addMember(tea, "ann@example.org");
    auto recipients = [&] {
        std::vector<std::string> emails;
        for (std::int64_t id : job->GetRecipientIds())
            emails.push_back(job->GetRecipientEmail(id));
        return emails;
    };
    EngineJobStoreHooks hooks;
    hooks.updaterTarget = &store;

    {
        MainThreadImpl thread(registry, {}, {}, {}, hooks, registry.GetMailingLists());
        registry.GetBlockedAddresses().Add("eve@example.org");
        tea.GetMembers().Delete(joeOnTea);
        tea.GetMembers().Delete(annOnTea);
        EXPECT_THAT(recipients(), testing::ElementsAre("bob@example.org", "joe@example.org"));
    }
    registry.GetBlockedAddresses().Add("bob@example.org");
    EXPECT_THAT(recipients(), testing::ElementsAre("bob@example.org", "joe@example.org"));
}

} // namespace

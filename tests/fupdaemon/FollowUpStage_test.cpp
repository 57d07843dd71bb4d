// The follow-up stage of the mail cycle over the registry's own stores: due members reach the
// follow-up's job in the main job store through a real messenger, and their state is stored.
#include "fupdaemon/FollowUpStage.h"
#include "fupdaemon/FollowUpStatus.h"

#include "deliverydaemon/FakeJobStore.h"
#include "engine/EngineRegistry.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountTypeList.h"
#include "receivedaemon/IncomingMailManager.h"
#include "support/FixedClock.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using boost::posix_time::time_from_string;

// The job store slot's store as the context keeps it.
class SlotJobStore : public IEngineStore, public deliverytest::FakeJobStore {
public:
    // Closing and reopening leave the fake's rows alone, so what the stage stores can still be
    // read whatever the registry does with the slot in between.
    void Close() override {}
    void Reopen() override {}
};

// Runs the stage once over one list with one follow-up and two members, then compares both ends:
// the rows in the job store and the status in the member store.
TEST(FollowUpStage, DueMembersReachTheFollowUpJobOfTheMainJobStore)
{
    testsupport::FixedClock clock(time_from_string("2024-05-06 12:00:00"));
    EngineRegistry registry;
    RegisterIncomingMailManager(registry, ReceiveDaemon::CreateAccountByTypeName);
    // The factory has to build the same type that GetStore is asked for further down, as that is
    // how the test reaches the fake's rows.
    registry.RegisterStore(EngineStoreSlot::JobStore,
                           [](EngineContext&) { return std::make_unique<SlotJobStore>(); });
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    list.SetName("Tea");
    std::vector<DataLayer::CFollowUpInMem> followUps(1);
    followUps[0].name = "Welcome";
    followUps[0].message.SetBody("Hello", false);
    DataLayer::SaveFollowUpsInMem(followUps, list.GetFollowUps());
    // The order of insertion matters: the recipients are compared by index below.
    for (const char* email : {"ann@example.com", "bob@example.com"}) {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        list.GetMembers().Insert(member);
    }

    MailCycleWork work;
    AddFollowUpStage(work);
    // Stops the test here when the stage has set no function, as the next line calls it.
    ASSERT_TRUE(work.runFollowUps);
    EXPECT_FALSE(work.runFollowUps(registry, [] { return false; }));

    auto& jobs = registry.GetStore<SlotJobStore>(EngineStoreSlot::JobStore);
    // The follow-up's template URI is the link to its job, so it is read from the stored follow-up
    // and not from the in-memory one.
    deliverytest::FakeJobRow& job = jobs.JobOf(list.GetFollowUps().GetAt(0).GetTemplateUri());
    EXPECT_EQ(job.name, "Follow-up: Welcome");
    EXPECT_THAT(job.listGuids.Items(), testing::ElementsAre(list.GetGuid()));
    // An assertion that stops the test, because the next two lines index the recipients.
    ASSERT_EQ(job.recipients.size(), 2u);
    EXPECT_EQ(job.recipients[0].email, "ann@example.com");
    EXPECT_EQ(job.recipients[1].email, "bob@example.com");
    // Each member is loaded again by id: the local record used for inserting would not show what
    // the stage stored.
    for (std::int32_t id : list.GetMembers().GetIds()) {
        EXPECT_EQ(list.GetMembers().Load(id)->GetCurrentFollowUpStatus(),
                  static_cast<std::int32_t>(FupDaemon::FollowUpStatus::Queued));
    }
}

} // namespace

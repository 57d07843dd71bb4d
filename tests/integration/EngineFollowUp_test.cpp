// A follow-up end to end on loopback: a full cycle of the assembled engine makes the due member a
// recipient of the follow-up's job, the send thread delivers it to a real SMTP server (aiosmtpd),
// and the send result moves the member's follow-up state and books a "Send" action in the list.
// A blocked member keeps its place and gets the follow-up once unblocked.
#include "datalayer/CAction.h"
#include "datalayer/CFollowUp.h"
#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineThreads.h"
#include "enginethreads/EngineAssembly.h"
#include "enginethreads/SendDaemonStore.h"
#include "fupdaemon/FollowUpStatus.h"
#include "memberdaemon/MemberRecord.h"
#include "mime/Message.h"
#include "utility/runtime/LastError.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::int32_t FollowUpStatusOf(const DataLayer::CMailingList& list, const std::string& email)
{
    std::unique_ptr<MemberDaemon::MemberRecord> member = list.GetMembers().LoadByEmail(email);
    return member ? member->GetCurrentFollowUpStatus() : -1;
}

std::vector<std::string> SendActions(const DataLayer::CMailingList& list)
{
    std::vector<std::string> booked;
    DataLayer::CActions actions = list.GetActions();
    for (int i = 0; i < actions.GetCount(); ++i) {
        DataLayer::CAction action = actions.GetAt(i);
        if (action.GetType() == DataLayer::CAction::typeSend)
            booked.push_back(action.GetEmail() + " / " + action.GetSource());
    }
    return booked;
}

class EngineFollowUp : public enginetest::AssembledEngineTest {};

TEST_F(EngineFollowUp, AFullCycleSendsTheDueFollowUpAndRecordsItInTheList)
{
    const std::string account = AddServerAccount();
    ASSERT_FALSE(account.empty()) << GetLastErrorMessage();
    DataLayer::CMailingList list = enginetest::AddSendingList(registry_, "Tea", account);
    std::vector<DataLayer::CFollowUpInMem> followUps(1);
    followUps[0].name = "Welcome";
    CMessage message;
    message.SetSubject("Welcome to Tea");
    message.SetFrom("tea@example.test");
    message.SetBody("Hello", false);
    followUps[0].message.SetMessage(message);
    DataLayer::SaveFollowUpsInMem(followUps, list.GetFollowUps());
    for (const char* email : {"ann@example.test", "bob@example.test"}) {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        list.GetMembers().Insert(member);
    }
    registry_.GetBlockedAddresses().Add("bob@example.test");

    Engine& engine = GetEngine();
    engine.Restart(false);
    engine.RunNow(false);
    const auto sent = static_cast<std::int32_t>(FupDaemon::FollowUpStatus::Sent);
    // Patient: on a busy machine the way through job, queue and sender takes a while.
    const auto patience = std::chrono::seconds(120);
    EXPECT_TRUE(enginetest::WaitUntil(
        [&] {
            return FollowUpStatusOf(list, "ann@example.test") == sent && !SendActions(list).empty();
        },
        patience))
        << "follow-up status " << FollowUpStatusOf(list, "ann@example.test");
    engine.StopAll(false);

    const std::vector<testsupport::ReceivedSmtpMessage> received = server_->Messages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].recipients, std::vector<std::string>{"ann@example.test"});
    EXPECT_NE(received[0].content.find("Welcome to Tea"), std::string::npos);
    EXPECT_EQ(list.GetMembers().LoadByEmail("ann@example.test")->GetLastSentFollowUpId(),
              list.GetFollowUps().GetAt(0).GetKey());
    EXPECT_EQ(SendActions(list), std::vector<std::string>{"ann@example.test / Follow-up: Welcome"});
    // The blocked member was not queued for a follow-up that could never reach it.
    EXPECT_EQ(FollowUpStatusOf(list, "bob@example.test"),
              static_cast<std::int32_t>(FupDaemon::FollowUpStatus::NotStarted));

    // Unblocked, it gets the follow-up at the next cycle.
    registry_.GetBlockedAddresses().Remove("bob@example.test");
    engine.Restart(false);
    engine.RunNow(false);
    EXPECT_TRUE(enginetest::WaitUntil(
        [&] { return FollowUpStatusOf(list, "bob@example.test") == sent; }, patience))
        << "follow-up status " << FollowUpStatusOf(list, "bob@example.test");
    engine.StopAll(false);
    const std::vector<testsupport::ReceivedSmtpMessage> later = server_->Messages();
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[1].recipients, std::vector<std::string>{"bob@example.test"});
    EXPECT_NE(later[1].content.find("Welcome to Tea"), std::string::npos);
}

} // namespace

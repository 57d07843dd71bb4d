// A follow-up end to end on loopback: a full cycle of the assembled engine makes the due member a
// recipient of the follow-up's job, the send thread delivers it to a real SMTP server (aiosmtpd),
// and the send result moves the member's follow-up state and books a "Send" action in the list.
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
    MemberDaemon::MemberRecord member;
    member.SetEmail("ann@example.test");
    list.GetMembers().Insert(member);

    Engine& engine = GetEngine();
    engine.Restart(false);
    engine.RunNow(false);
    const auto sent = static_cast<std::int32_t>(FupDaemon::FollowUpStatus::Sent);
    EXPECT_TRUE(enginetest::WaitUntil([&] {
        return FollowUpStatusOf(list, "ann@example.test") == sent && !SendActions(list).empty();
    })) << "follow-up status " << FollowUpStatusOf(list, "ann@example.test");
    engine.StopAll(false);

    const std::vector<testsupport::ReceivedSmtpMessage> received = server_->Messages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].recipients, std::vector<std::string>{"ann@example.test"});
    EXPECT_NE(received[0].content.find("Welcome to Tea"), std::string::npos);
    EXPECT_EQ(list.GetMembers().LoadByEmail("ann@example.test")->GetLastSentFollowUpId(),
              list.GetFollowUps().GetAt(0).GetKey());
    EXPECT_EQ(SendActions(list), std::vector<std::string>{"ann@example.test / Follow-up: Welcome"});
}

} // namespace

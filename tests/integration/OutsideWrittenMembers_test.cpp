// A members file of this version into which another program wrote (a SQLite browser, a script,
// through SQLite alone): rows with the empty identity, one with another member's, an address
// changed without its identity, a row without an address and rows under ids this program cannot
// hold. The assembled engine opens it: a broadcast through the real SMTP server (aiosmtpd) gets
// one copy to each member's own address, and unsubscribe requests and a bounce read from the real
// POP3 server (Dovecot) through the list's rules take off the members they name and no other.
#include "applydaemon/LeadSettings.h"
#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"
#include "deliverydaemon/BroadcastScheduler.h"
#include "deliverydaemon/BroadcastTarget.h"
#include "deliverydaemon/ScheduledBroadcast.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineThreads.h"
#include "enginethreads/EngineAssembly.h"
#include "memberdaemon/SqliteMemberMapper.h"
#include "receivedaemon/IncomingMailManager.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "EngineTestSupport.h"
#include "PopTestSupport.h"
#include "support/LogCapture.h"
#include "support/SmtpTestServer.h"
#include "support/SqliteScript.h"
#include "support/TestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kList = "{0000-LIST-OUTSIDE}";

void ScheduleBroadcast(EngineRegistry& registry, const DataLayer::CMailingList& list,
                       const std::string& account, const std::string& subject)
{
    CMessage message;
    message.SetSubject(subject);
    message.SetFrom("list@example.test");
    message.SetBody("Hello", false);
    DeliveryDaemon::BroadcastTarget broadcast;
    broadcast.AddList(list.GetGuid());
    DeliveryDaemon::GetBroadcastScheduler(registry).Schedule(DeliveryDaemon::ScheduledBroadcast(
        registry.GetTemplateRepository().SaveNewTemplate(message), broadcast,
        StringList(account, " "), "", boost::posix_time::time_from_string("2024-05-06 12:00:00")));
}

std::vector<std::string> RecipientsFrom(const testsupport::SmtpTestServer& server, std::size_t from)
{
    std::vector<std::string> recipients;
    const std::vector<testsupport::ReceivedSmtpMessage> messages = server.Messages();
    for (std::size_t index = from; index < messages.size(); ++index)
        recipients.insert(recipients.end(), messages[index].recipients.begin(),
                          messages[index].recipients.end());
    return recipients;
}

std::vector<std::string> StoredEmails(const DataLayer::CMailingList& list)
{
    std::vector<std::string> emails;
    auto members = list.GetMembers();
    for (std::int32_t id : members.GetIds()) {
        const auto member = members.Load(id);
        emails.push_back(member ? member->GetEmail() : "(no member " + std::to_string(id) + ")");
    }
    return emails;
}

// The program wrote ann, bob and ivy; another program then wrote the rest with SQLite alone.
void WriteMembersFile(const std::filesystem::path& path)
{
    {
        MemberDaemon::SqliteMemberMapper mapper(path, nullptr);
        for (const char* email : {"ann@example.org", "bob@example.org", "ivy@example.org"}) {
            MemberDaemon::MemberRecord member;
            member.SetEmail(email);
            member.SetOwnerId(kList);
            mapper.Insert(member, false);
        }
        mapper.Close();
    }
    testsupport::CreateDatabaseFromScript(
        "INSERT INTO members (id, email, owner_id, email_key) VALUES "
        "(10, 'frank@example.org', '" +
            kList +
            "', ''), "
            "(11, 'gina@example.org', '" +
            kList +
            "', ''), "
            "(12, 'gus@example.org', '" +
            kList +
            "', 'bob@example.org'), "
            "(13, NULL, '" +
            kList +
            "', NULL), "
            "(-1, 'cy@example.org', '" +
            kList +
            "', 'cy@example.org'), "
            "(2147483649, 'dee@example.org', '" +
            kList +
            "', 'dee@example.org'), "
            "(4294967297, 'eve@example.org', '" +
            kList +
            "', 'eve@example.org'), "
            "(9223372036854775807, 'fay@example.org', '" +
            kList +
            "', 'fay@example.org');"
            "UPDATE members SET email = 'ivan@example.org' WHERE email = 'ivy@example.org';",
        path);
}

class OutsideWrittenMembers : public poptest::DovecotTest {};

TEST_F(OutsideWrittenMembers, EachMemberGetsItsCopyAndLeavesAlone)
{
    const std::string missing = testsupport::SmtpTestServer::MissingReason();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    testsupport::SmtpServerOptions plain; // the process trusts Dovecot's CA, not this server's
    plain.startTls = false;
    testsupport::SmtpTestServer smtp(plain);
    testsupport::LogCapture log;
    WriteMembersFile(testsupport::DataFolder() / "members.db3");
    EngineRegistry& registry = EngineRegistry::Instance();
    InstallEngine(registry);
    enginetest::ScheduleNoFullCycle();

    const std::string account =
        enginetest::AddSmtpAccount(GetRegistrySendDaemon(registry), smtp.Port());
    ASSERT_FALSE(account.empty()) << GetLastErrorMessage();
    std::unique_ptr<ReceiveDaemon::Account> incoming = poptest::SaveAccount(
        GetIncomingMailManager(registry).GetAccountMapper(), "Outside", user_, 0);
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    DataLayer::CMailingList list =
        lists.GetAt(DataLayer::CreateMailingList(lists, DataLayer::kindMailingList));
    list.SetField(DataLayer::ListColumn::guid, kList);
    list.SetName("Outside");
    list.SetIntField(DataLayer::ListColumn::enabled, 1);
    list.SetIncomingAccountId(dynamic_cast<ReceiveDaemon::PopAccountBase&>(*incoming).GetId());
    list.SetOutgoingAccountIds(account);
    list.SetIntField(DataLayer::ListColumn::bounceHandling, 1);
    list.SetIntField(DataLayer::ListColumn::bounceClasses, 1); // the address is gone
    DataLayer::CRuleInMem removal;
    ASSERT_TRUE(ApplyDaemon::LoadLeadRemovalRule(list, removal));
    removal.SetEnabled(1);
    removal.SetUseSubjectWords(1);
    removal.GetSubjectWords() = {"unsubscribe"};
    ASSERT_TRUE(ApplyDaemon::SaveLeadRemovalRule(removal, list));
    Engine& engine = GetEngine();

    // One copy to each member's own address; the row without an address gets none.
    ScheduleBroadcast(registry, list, account, "Spring");
    engine.Restart(false);
    EXPECT_TRUE(enginetest::WaitUntil([&] {
        return smtp.Messages().size() >= 10 && enginetest::AllRecipientsDone(registry);
    })) << smtp.Messages().size();
    engine.StopAll(false);
    EXPECT_THAT(RecipientsFrom(smtp, 0),
                testing::UnorderedElementsAre(
                    "ann@example.org", "bob@example.org", "ivan@example.org", "frank@example.org",
                    "gina@example.org", "gus@example.org", "cy@example.org", "dee@example.org",
                    "eve@example.org", "fay@example.org"));
    EXPECT_EQ(log.Containing("are stored without an address").size(), 1u)
        << testing::PrintToString(log.Taken());

    // frank (stored with the empty identity) and ivan (whose address was changed outside) ask to
    // leave; eve's server (eve was stored under 4294967297, which read as ann's id 1) reports her
    // address gone.
    const std::string to = "To: " + user_ + "@example.test\r\n";
    for (const char* from : {"Frank <frank@example.org>", "ivan@example.org"})
        server_->Deliver(user_, std::string("From: ") + from + "\r\n" + to +
                                    "Subject: unsubscribe\r\nMessage-ID: <leave." +
                                    std::string(from).substr(0, 4) +
                                    "@example.org>\r\n\r\nPlease remove me.\r\n");
    server_->Deliver(user_, "From: Mail Delivery System <MAILER-DAEMON@mx.example.org>\r\n" + to +
                                "Subject: Undelivered Mail Returned to Sender\r\n"
                                "Message-ID: <bounce@mx.example.org>\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: multipart/report; report-type=delivery-status; "
                                "boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\n"
                                "Your message could not be delivered.\r\n\r\n--B\r\n"
                                "Content-Type: message/delivery-status\r\n\r\n"
                                "Reporting-MTA: dns; mx.example.org\r\n\r\n"
                                "Final-Recipient: rfc822; eve@example.org\r\nAction: failed\r\n"
                                "Status: 5.1.1\r\nDiagnostic-Code: smtp; 550 5.1.1 user unknown\r\n"
                                "\r\n--B--\r\n");
    SetSettingInt(0, Settings::Service::LastCompleted); // one full cycle, at once
    engine.Restart(false);
    EXPECT_TRUE(enginetest::WaitUntil([&] {
        return server_->Messages(user_).empty() && enginetest::AllRecipientsDone(registry);
    })) << testing::PrintToString(log.Taken());
    engine.StopAll(false);
    EXPECT_THAT(StoredEmails(list),
                testing::UnorderedElementsAre(
                    "ann@example.org", "bob@example.org", "gina@example.org", "gus@example.org", "",
                    "cy@example.org", "dee@example.org", "fay@example.org"))
        << testing::PrintToString(log.Taken());
    EXPECT_EQ(log.Containing("are stored without an address").size(), 1u);

    incoming.reset();
    registry.CloseStores();
}

} // namespace

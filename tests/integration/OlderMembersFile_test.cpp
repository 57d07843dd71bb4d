// A members file of the older version (the Windows program's, UTF-16, schema 1) that holds
// mailboxes in several spellings, as imports of that version made them, keeps its rows when the
// real program opens it, and the program treats each such mailbox as one subscriber: a broadcast
// through the real SMTP server (aiosmtpd) gets one copy for each, and an unsubscribe request and
// a bounce read from the real POP3 server (Dovecot) through the list's rules take it off the list
// with every row, so the next broadcast reaches neither.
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
#include <utility>
#include <vector>

namespace {

// A broadcast of a plain message to the list, due at once, from `account`.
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

// The recipients of the messages the server got from the `from`th on, in order.
std::vector<std::string> RecipientsFrom(const testsupport::SmtpTestServer& server,
                                        std::size_t from)
{
    std::vector<std::string> recipients;
    const std::vector<testsupport::ReceivedSmtpMessage> messages = server.Messages();
    for (std::size_t index = from; index < messages.size(); ++index)
        recipients.insert(recipients.end(), messages[index].recipients.begin(),
                          messages[index].recipients.end());
    return recipients;
}

// Dovecot delivers the list's requests and bounces, aiosmtpd takes its mail.
class OlderMembersFile : public poptest::DovecotTest {};

// The members file of the older version (UTF-16, schema 1), as a data folder of the Windows
// program holds it: its third list has anna's mailbox in five spellings and bob's in two. The
// list sends a broadcast, then an unsubscribe request from one of anna's spellings and a bounce
// for one of bob's arrive by POP3, then a second broadcast goes out.
TEST_F(OlderMembersFile, EachMailboxGetsOneCopyAndLeavesWholeByMailOrBounce)
{
    const std::string missing = testsupport::SmtpTestServer::MissingReason();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    testsupport::SmtpServerOptions plain; // the process trusts Dovecot's CA, not this server's
    plain.startTls = false;
    testsupport::SmtpTestServer smtp(plain);
    testsupport::LogCapture log;
    testsupport::CreateDatabaseFromScript(
        testsupport::ReadFileBytes(testsupport::FixturePath("memberdaemon/members-utf16.sql")),
        testsupport::DataFolder() / "members.db3");
    EngineRegistry& registry = EngineRegistry::Instance();
    InstallEngine(registry);
    enginetest::ScheduleNoFullCycle();

    const std::string account =
        enginetest::AddSmtpAccount(GetRegistrySendDaemon(registry), smtp.Port());
    ASSERT_FALSE(account.empty()) << GetLastErrorMessage();
    std::unique_ptr<ReceiveDaemon::Account> incoming = poptest::SaveAccount(
        GetIncomingMailManager(registry).GetAccountMapper(), "Three", user_, 0);
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    DataLayer::CMailingList list =
        lists.GetAt(DataLayer::CreateMailingList(lists, DataLayer::kindMailingList));
    list.SetField(DataLayer::ListColumn::guid, "{0000-LIST-THREE}");
    list.SetName("Three");
    list.SetIntField(DataLayer::ListColumn::enabled, 1);
    list.SetIncomingAccountId(dynamic_cast<ReceiveDaemon::PopAccountBase&>(*incoming).GetId());
    list.SetOutgoingAccountIds(account);
    list.SetIntField(DataLayer::ListColumn::bounceHandling, 1);
    list.SetIntField(DataLayer::ListColumn::bounceClasses, 1); // the address is gone
    DataLayer::CRuleInMem addLead;
    DataLayer::CRuleInMem finalize;
    DataLayer::CRuleInMem removal;
    ASSERT_TRUE(ApplyDaemon::LoadAddLeadRules(list, addLead, finalize));
    ASSERT_TRUE(ApplyDaemon::LoadLeadRemovalRule(list, removal));
    removal.SetEnabled(1);
    removal.SetUseSubjectWords(1);
    removal.GetSubjectWords() = {"unsubscribe"};
    ASSERT_TRUE(ApplyDaemon::SaveLeadRemovalRule(removal, list));
    using Ids = std::vector<std::int32_t>;
    ASSERT_EQ(list.GetMembers().GetIds(), (Ids{20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
    Engine& engine = GetEngine();

    // One copy for each mailbox, to the first row's spelling in its ASCII form, in the first
    // row's name; kim's look-alike domain is given up as before.
    ScheduleBroadcast(registry, list, account, "Spring");
    engine.Restart(false);
    EXPECT_TRUE(enginetest::WaitUntil([&] {
        return smtp.Messages().size() >= 4 && enginetest::AllRecipientsDone(registry);
    })) << smtp.Messages().size();
    engine.StopAll(false);
    EXPECT_THAT(RecipientsFrom(smtp, 0),
                testing::UnorderedElementsAre("anna@xn--bcher-kva.example", "bob@example.org",
                                              "dora@xn--bcher-kva.example",
                                              "eve@xn--bcher-kva.example"));
    for (const testsupport::ReceivedSmtpMessage& message : smtp.Messages()) {
        if (message.recipients == std::vector<std::string>{"bob@example.org"})
            EXPECT_THAT(message.content, testing::HasSubstr("To: Bob <bob@example.org>"));
    }
    for (const auto& [id, email] : std::vector<std::pair<int, std::string>>{
             {24, "ANNA@XN--BCHER-KVA.EXAMPLE"}, {26, "Bob@Example.org"},
             {27, "Anna@BÜCHER.example"}, {28, "anna@bu\xCC\x88" "cher.example"},
             {29, "anna@xn--bcher-kva.example"}})
        EXPECT_EQ(log.Containing("Member " + std::to_string(id) + " (" + email +
                                 ") of \"Three\" is passed over")
                      .size(),
                  1u)
            << id;

    // anna asks to leave from another spelling; bob's server reports another spelling gone.
    const std::string to = "To: " + user_ + "@example.test\r\n";
    server_->Deliver(user_, "From: Anna <Anna@XN--BCHER-KVA.example>\r\n" + to +
                                "Subject: unsubscribe\r\nMessage-ID: <leave@example.org>\r\n\r\n"
                                "Please remove me.\r\n");
    server_->Deliver(user_,
                     "From: Mail Delivery System <MAILER-DAEMON@mx.example.org>\r\n" + to +
                         "Subject: Undelivered Mail Returned to Sender\r\n"
                         "Message-ID: <bounce@mx.example.org>\r\nMIME-Version: 1.0\r\n"
                         "Content-Type: multipart/report; report-type=delivery-status; "
                         "boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\n"
                         "Your message could not be delivered.\r\n\r\n--B\r\n"
                         "Content-Type: message/delivery-status\r\n\r\n"
                         "Reporting-MTA: dns; mx.example.org\r\n\r\n"
                         "Final-Recipient: rfc822; Bob@EXAMPLE.ORG\r\nAction: failed\r\n"
                         "Status: 5.1.1\r\nDiagnostic-Code: smtp; 550 5.1.1 user unknown\r\n"
                         "\r\n--B--\r\n");
    SetSettingInt(0, Settings::Service::LastCompleted); // one full cycle, at once
    engine.Restart(false);
    EXPECT_TRUE(enginetest::WaitUntil([&] {
        return server_->Messages(user_).empty() && enginetest::AllRecipientsDone(registry);
    })) << testing::PrintToString(log.Taken());
    engine.StopAll(false);
    EXPECT_EQ(list.GetMembers().GetIds(), (Ids{20, 21, 22}))
        << testing::PrintToString(log.Taken());

    // Neither of them is mailed again.
    const std::size_t before = smtp.Messages().size();
    ScheduleBroadcast(registry, list, account, "Summer");
    engine.Restart(false);
    EXPECT_TRUE(enginetest::WaitUntil([&] {
        return smtp.Messages().size() >= before + 2 && enginetest::AllRecipientsDone(registry);
    })) << smtp.Messages().size();
    engine.StopAll(false);
    EXPECT_THAT(RecipientsFrom(smtp, before),
                testing::UnorderedElementsAre("dora@xn--bcher-kva.example",
                                              "eve@xn--bcher-kva.example"));

    incoming.reset();
    registry.CloseStores();
}

} // namespace

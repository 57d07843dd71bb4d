// What the tests of a list's mail in the assembled engine share: a broadcast of a plain message to
// the list, due at once; the recipients a test server got; the addresses of a list's members; a
// list that takes unsubscribe requests (by the subject's word) and bounces from a POP3 account and
// sends through an SMTP account; a delivery-status report that names one failed recipient; and a
// fixture with Dovecot and an SMTP server that starts the engine with such a list.
#pragma once

#include "applydaemon/LeadSettings.h"
#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"
#include "deliverydaemon/BroadcastScheduler.h"
#include "deliverydaemon/BroadcastTarget.h"
#include "deliverydaemon/ScheduledBroadcast.h"
#include "engine/EngineRegistry.h"
#include "engine/TemplateRepository.h"
#include "enginethreads/EngineAssembly.h"
#include "mime/Message.h"
#include "receivedaemon/IncomingMailManager.h"
#include "support/SmtpTestServer.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/text/StringList.h"

#include "EngineTestSupport.h"
#include "PopTestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

// A broadcast of a plain message to the list, due at once, from `account`.
inline void ScheduleBroadcast(EngineRegistry& registry, const DataLayer::CMailingList& list,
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
inline std::vector<std::string> RecipientsFrom(const testsupport::SmtpTestServer& server,
                                               std::size_t from)
{
    std::vector<std::string> recipients;
    const std::vector<testsupport::ReceivedSmtpMessage> messages = server.Messages();
    for (std::size_t index = from; index < messages.size(); ++index)
        recipients.insert(recipients.end(), messages[index].recipients.begin(),
                          messages[index].recipients.end());
    return recipients;
}

// The addresses of the list's members, in the order of their ids; a row that cannot be read shows
// as "(no member ID)".
inline std::vector<std::string> StoredEmails(const DataLayer::CMailingList& list)
{
    std::vector<std::string> emails;
    auto members = list.GetMembers();
    for (std::int32_t id : members.GetIds()) {
        const auto member = members.Load(id);
        emails.push_back(member ? member->GetEmail() : "(no member " + std::to_string(id) + ")");
    }
    return emails;
}

// A new enabled mailing list under the GUID that reads the incoming account, sends through the
// outgoing one, takes a member off on a request whose subject says "unsubscribe" and on a bounce
// of the class "the address is gone".
inline DataLayer::CMailingList
AddListTakingRequests(EngineRegistry& registry, const std::string& guid, const std::string& name,
                      std::int64_t incomingAccountId, const std::string& account)
{
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    DataLayer::CMailingList list =
        lists.GetAt(DataLayer::CreateMailingList(lists, DataLayer::kindMailingList));
    list.SetField(DataLayer::ListColumn::guid, guid);
    list.SetName(name);
    list.SetIntField(DataLayer::ListColumn::enabled, 1);
    list.SetIncomingAccountId(incomingAccountId);
    list.SetOutgoingAccountIds(account);
    list.SetIntField(DataLayer::ListColumn::bounceHandling, 1);
    list.SetIntField(DataLayer::ListColumn::bounceClasses, 1); // the address is gone
    DataLayer::CRuleInMem removal;
    EXPECT_TRUE(ApplyDaemon::LoadLeadRemovalRule(list, removal));
    removal.SetEnabled(1);
    removal.SetUseSubjectWords(1);
    removal.GetSubjectWords() = {"unsubscribe"};
    EXPECT_TRUE(ApplyDaemon::SaveLeadRemovalRule(removal, list));
    return list;
}

// A mail server's report to `to` (a header line "To: ...") that mail to `failed` could not be
// delivered: the user is unknown (5.1.1).
inline std::string BounceReport(const std::string& to, const std::string& failed)
{
    return "From: Mail Delivery System <MAILER-DAEMON@mx.example.org>\r\n" + to +
           "Subject: Undelivered Mail Returned to Sender\r\n"
           "Message-ID: <bounce@mx.example.org>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/report; report-type=delivery-status; "
           "boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\n"
           "Your message could not be delivered.\r\n\r\n--B\r\n"
           "Content-Type: message/delivery-status\r\n\r\n"
           "Reporting-MTA: dns; mx.example.org\r\n\r\n"
           "Final-Recipient: rfc822; " +
           failed +
           "\r\nAction: failed\r\n"
           "Status: 5.1.1\r\nDiagnostic-Code: smtp; 550 5.1.1 user unknown\r\n"
           "\r\n--B--\r\n";
}

// Dovecot delivers a list's requests and bounces, the SMTP server (aiosmtpd, without TLS: the
// process trusts Dovecot's CA, not this server's) takes its mail; the tests skip, saying why, where
// either cannot run. At the end the engine stops and its stores close, as at the program's exit.
class ListMailTest : public poptest::DovecotTest {
protected:
    void SetUp() override
    {
        poptest::DovecotTest::SetUp();
        if (IsSkipped())
            return;
        const std::string missing = testsupport::SmtpTestServer::MissingReason();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        testsupport::SmtpServerOptions plain;
        plain.startTls = false;
        smtp_ = std::make_unique<testsupport::SmtpTestServer>(plain);
    }
    void TearDown() override
    {
        if (!incoming_)
            return;
        GetEngine().StopAll(false);
        incoming_.reset();
        registry_.CloseStores();
    }

    // Assembles the engine over the data folder as it stands (a test writes its members file
    // first), with no full cycle due, and adds the list that reads this test's POP3 user and
    // sends through the SMTP server.
    DataLayer::CMailingList StartEngineWithList(const std::string& guid, const std::string& name)
    {
        InstallEngine(registry_);
        ScheduleNoFullCycle();
        account_ = AddSmtpAccount(GetRegistrySendDaemon(registry_), smtp_->Port());
        EXPECT_FALSE(account_.empty()) << GetLastErrorMessage();
        incoming_ = poptest::SaveAccount(GetIncomingMailManager(registry_).GetAccountMapper(), name,
                                         user_, 0);
        return AddListTakingRequests(
            registry_, guid, name, dynamic_cast<ReceiveDaemon::PopAccountBase&>(*incoming_).GetId(),
            account_);
    }

    // Sends a broadcast of a plain message to the list and waits until the server has got at
    // least `messages` more messages and every recipient is sent or given up; the recipients of
    // the messages it got meanwhile.
    std::vector<std::string> Broadcast(const DataLayer::CMailingList& list,
                                       const std::string& subject, std::size_t messages)
    {
        const std::size_t before = smtp_->Messages().size();
        ScheduleBroadcast(registry_, list, account_, subject);
        GetEngine().Restart(false);
        EXPECT_TRUE(WaitUntil([&] {
            return smtp_->Messages().size() >= before + messages && AllRecipientsDone(registry_);
        })) << smtp_->Messages().size() - before
            << " messages of " << messages;
        GetEngine().StopAll(false);
        return RecipientsFrom(*smtp_, before);
    }

    // Runs one full cycle at once and waits until it has read this test's POP3 user's mail and
    // every recipient is sent or given up.
    bool RunCycle()
    {
        SetSettingInt(0, Settings::Service::LastCompleted);
        GetEngine().Restart(false);
        const bool done = WaitUntil(
            [&] { return server_->Messages(user_).empty() && AllRecipientsDone(registry_); });
        GetEngine().StopAll(false);
        return done;
    }

    EngineRegistry& registry_ = EngineRegistry::Instance();
    std::unique_ptr<testsupport::SmtpTestServer> smtp_;
    std::string account_;
    std::unique_ptr<ReceiveDaemon::Account> incoming_;
};

} // namespace enginetest

// Requests by mail through the real window: a list set up in its sheet to read a Dovecot mailbox
// and send through an SMTP server, both on loopback; two subscriptions (one from a mail program
// that names the family's postmaster@ as its Sender) and an unsubscription arrive, Send/Receive
// fetches them, the incoming report lists them, the requesters' confirmations reach the SMTP
// server and the unsubscriber is gone from the list.
#include "journeys/ProgramDriver.h"
#include "journeys/TrustedMailServers.h"

#include "support/DovecotServer.h"
#include "support/SmtpTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace journeys {
namespace {

constexpr const char* kListUser = "garden";
constexpr const char* kListPassword = "secret";
constexpr const char* kLeaver = "una@example.org";
// A family's mail program sends all its mail with "Sender: postmaster@" of the family's domain.
constexpr const char* kFamilyMember = "lena@hoff-family.example";

// Mail Settings from the list's own page: the Dovecot mailbox in, the SMTP server out.
void AddMailAccounts(RunningProgram& program, const testsupport::DovecotServer& dovecot,
                     const testsupport::SmtpTestServer& smtp)
{
    AddIncomingAccount(program, kListUser, kListPassword, dovecot.Pop3Port());
    AddOutgoingServer(program, smtp.Port());
}

// The list's sheet: its mail accounts, a member who will leave, requests by mail switched on.
void SetUpList(RunningProgram& program, const testsupport::DovecotServer& dovecot,
               const testsupport::SmtpTestServer& smtp)
{
    ShowTab(program, "listPropertySheet/pages", "Mail Settings");
    program.WaitForWidget("listPropertySheet/incomingAccounts");
    AddMailAccounts(program, dovecot, smtp);
    // The new accounts are offered on the page; the list reads from its mailbox.
    ChooseNewestIncomingAccount(program);
    EXPECT_TRUE(program.WaitUntil("listPropertySheet/primaryServer", [](const QJsonObject& state) {
        return state["text"].toString() != "(none)";
    })) << "the list has no server to send through";
    program.CheckWindow("listPropertySheet", "list-mail-settings.png");

    for (const QString page : {"Subscribe", "Unsubscribe"}) {
        ShowTab(program, "listPropertySheet/pages", page);
        SwitchOn(program, "listPropertySheet/" + page.toLower() + "Page/byEmail");
    }
    ShowTab(program, "listPropertySheet/pages", "Subscribe");
    SwitchOn(program, "listPropertySheet/subscribePage/doubleOptIn");
    // A new list's confirmation request has no sender yet: the sheet's OK asks for one.
    program.Click("listPropertySheet/subscribePage/confirmationMessage");
    program.WaitForWidget("editMessageDialog/from");
    Type(program, "editMessageDialog/from", "Garden News <garden@example.test>");
    if (program.Request({{"op", "state"}, {"target", "editMessageDialog/subject"}})["state"]
            .toObject()["text"]
            .toString()
            .isEmpty())
        Type(program, "editMessageDialog/subject", "Please confirm your subscription");
    program.CheckWindow("editMessageDialog", "confirmation-editor.png");
    program.Click("editMessageDialog/ID_COMMIT");
    program.WaitForWidget("listPropertySheet/subscribePage");
    program.CheckWindow("listPropertySheet", "list-subscribe-page.png");

    ShowTab(program, "listPropertySheet/pages", "Subscribers");
    program.WaitForWidget("subscribersPage/add");
    program.Click("subscribersPage/add");
    program.WaitForWidget("editMemberDialog/email");
    Type(program, "editMemberDialog/email", kLeaver);
    program.Click("editMemberDialog/ok");
    EXPECT_TRUE(program.WaitUntil("subscribersPage/subscriberCount", [](const QJsonObject& count) {
        return count["text"].toString() == "1";
    })) << "the member was not added";
}

std::string Request(const std::string& from, const std::string& subject,
                    const std::string& fields = "")
{
    return "From: " + from + "\r\n" + fields + "To: " + kListUser +
           "@example.test\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject + "." + from +
           ">\r\n\r\nThank you.\r\n";
}

bool ReportListsEverySender(const QJsonObject& report)
{
    int found = 0;
    for (const QJsonValue& row : report["cells"].toArray()) {
        const QString from = row.toArray().first().toString();
        found += from.contains("dan@example.org") || from.contains(kLeaver) ||
                 from.contains(kFamilyMember);
    }
    return found == 3;
}

TEST(MailRequestsJourney, RequestsByMailAreProcessedAndConfirmed)
{
    if (const std::string missing = TrustedMailServers::MissingReason(); !missing.empty())
        GTEST_SKIP() << missing;
    TrustedMailServers servers(kListUser, kListPassword);
    testsupport::DovecotServer& dovecot = servers.dovecot;
    testsupport::SmtpTestServer& smtp = servers.smtp;

    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Garden News", [&] { SetUpList(program, dovecot, smtp); });
    ASSERT_EQ(FirstColumn(program, "listIconView"), QStringList{"Garden News"});

    SCOPED_TRACE("the requests arrive and Send/Receive fetches them");
    dovecot.Deliver(kListUser, Request("Dan Reed <dan@example.org>", "subscribe"));
    dovecot.Deliver(kListUser, Request(std::string("Una <") + kLeaver + ">", "unsubscribe"));
    dovecot.Deliver(kListUser, Request(std::string("Lena Hoff <") + kFamilyMember + ">",
                                       "subscribe", "Sender: postmaster@hoff-family.example\r\n"));
    const int begunBefore = CountLogLines(home, "Processing started");
    EXPECT_TRUE(PressSendReceive(program)) << "Send/Receive never took a click";
    EXPECT_TRUE(program.WaitUntil("incomingMailReport", &ReportListsEverySender))
        << "the incoming report does not list every request";
    program.CheckWindow("mainFrame", "incoming-report.png");

    SCOPED_TRACE("the requesters' confirmations");
    EXPECT_TRUE(program.WaitUntil("mainFrame", [&smtp](const QJsonObject&) {
        return smtp.CountMessages() >= 2;
    })) << "no confirmation reached the SMTP server for each requester";
    std::vector<std::string> confirmed;
    for (const testsupport::ReceivedSmtpMessage& message : smtp.Messages())
        confirmed.insert(confirmed.end(), message.recipients.begin(), message.recipients.end());
    std::sort(confirmed.begin(), confirmed.end());
    EXPECT_EQ(confirmed, (std::vector<std::string>{"dan@example.org", kFamilyMember}));

    SCOPED_TRACE("the unsubscriber is gone");
    // The confirmation goes out before the requester is stored, and the next request is
    // processed after it.
    EXPECT_TRUE(WaitForCycleBegunAfter(program, home, begunBefore))
        << "the requests were not processed";
    program.Click("actionEdit");
    program.WaitForWidget("listPropertySheet/pages");
    ShowTab(program, "listPropertySheet/pages", "Subscribers");
    program.WaitForWidget("subscribersPage/subscribers");
    const QStringList members = FirstColumn(program, "subscribersPage/subscribers");
    EXPECT_FALSE(members.contains(kLeaver)) << members.join(", ").toStdString();
    EXPECT_TRUE(members.contains("dan@example.org")) << members.join(", ").toStdString();
    EXPECT_TRUE(members.contains(kFamilyMember)) << members.join(", ").toStdString();
    program.Click("listPropertySheet/cancel");
    EXPECT_TRUE(WaitForMainWindowAlone(program));

    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys

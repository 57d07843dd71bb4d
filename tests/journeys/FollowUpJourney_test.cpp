// A follow-up sequence made in the list sheet: a welcome ten minutes after subscribing and a
// second letter two days after the welcome. A reader subscribes by mail through Dovecot; then the
// program's clock is moved on step by step, and at the SMTP server each follow-up arrives once,
// and not before its interval has passed.
#include "journeys/ProgramDriver.h"
#include "journeys/TrustedMailServers.h"

#include "support/DovecotServer.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace journeys {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* kListUser = "letters";
constexpr const char* kListPassword = "secret";
constexpr const char* kReader = "ria@example.org";

struct FollowUpToMake {
    const char* name;
    const char* interval;
    const char* unit;
    const char* shownInterval;
    const char* subject;
};
constexpr FollowUpToMake kWelcome{"Welcome", "10", "minutes", "10 minutes",
                                  "Welcome to Weekly Letters"};
constexpr FollowUpToMake kSecondLetter{"Second letter", "2", "days", "2 days",
                                       "Your second letter"};

void AddFollowUp(RunningProgram& program, const FollowUpToMake& followUp)
{
    program.Click("listPropertySheet/followUpsPage/add");
    program.WaitForWidget("followUpDialog/name");
    Type(program, "followUpDialog/name", followUp.name);
    Type(program, "followUpDialog/interval", followUp.interval);
    Type(program, "followUpDialog/unit", followUp.unit);
    program.Click("followUpDialog/message");
    program.WaitForWidget("editMessageDialog/from");
    Type(program, "editMessageDialog/from", "Weekly Letters <letters@example.test>");
    Type(program, "editMessageDialog/subject", followUp.subject);
    program.Click("editMessageDialog/ID_COMMIT");
    program.WaitForWidget("followUpDialog/ok");
    program.CheckWindow("followUpDialog", "followup-dialog.png");
    program.Click("followUpDialog/ok");
    program.WaitForWidget("listPropertySheet/followUpsPage/add");
}

// The list's sheet: the Dovecot mailbox in, the SMTP server out, subscribing by mail, and the
// two follow-ups.
void SetUpList(RunningProgram& program, const testsupport::DovecotServer& dovecot,
               const testsupport::SmtpTestServer& smtp)
{
    ShowTab(program, "listPropertySheet/pages", "Mail Settings");
    program.WaitForWidget("listPropertySheet/incomingAccounts");
    AddIncomingAccount(program, kListUser, kListPassword, dovecot.Pop3Port());
    AddOutgoingServer(program, smtp.Port());
    ChooseNewestIncomingAccount(program);

    ShowTab(program, "listPropertySheet/pages", "Subscribe");
    SwitchOn(program, "listPropertySheet/subscribePage/byEmail");

    ShowTab(program, "listPropertySheet/pages", "Follow-Up Messages");
    program.WaitForWidget("listPropertySheet/followUpsPage/add");
    AddFollowUp(program, kWelcome);
    AddFollowUp(program, kSecondLetter);
    const QJsonArray expected{QJsonArray{kWelcome.name, kWelcome.shownInterval},
                              QJsonArray{kSecondLetter.name, kSecondLetter.shownInterval}};
    EXPECT_TRUE(program.WaitUntil("listPropertySheet/followUpsPage/followUps",
                                  [&expected](const QJsonObject& grid) {
                                      return grid["cells"].toArray() == expected;
                                  }))
        << "the page does not list the sequence in order";
    program.CheckWindow("listPropertySheet", "followups-page.png");
}

std::string SubscribeRequest()
{
    return std::string("From: Ria Sol <") + kReader + ">\r\nTo: " + kListUser +
           "@example.test\r\nSubject: subscribe\r\nMessage-ID: <subscribe." + kReader +
           ">\r\n\r\nPlease.\r\n";
}

int CountArrived(const testsupport::SmtpTestServer& smtp, const FollowUpToMake& followUp)
{
    int count = 0;
    for (const testsupport::ReceivedSmtpMessage& message : smtp.Messages())
        count += message.recipients == std::vector<std::string>{kReader} &&
                 message.content.find(std::string("Subject: ") + followUp.subject) !=
                     std::string::npos;
    return count;
}

// Moves the clock and waits until a mail cycle that began after the move has ended. The move
// makes the program's own check due; a cycle under way while the clock moved takes that check
// for itself, so Send/Receive stands in when none begins.
bool RunCycleAfterMove(RunningProgram& program, const Home& home, std::chrono::seconds forward)
{
    MoveClockForward(program, forward);
    const int begunBefore = CountLogLines(home, "Processing started");
    testsupport::WorkDeadline deadline = program.StepDeadline();
    auto pressAt = SteadyClock::now() + 5s;
    while (!deadline.Passed()) {
        if (CountLogLines(home, "Processing finished") > begunBefore)
            return true;
        if (SteadyClock::now() >= pressAt &&
            CountLogLines(home, "Processing started") == begunBefore &&
            program.Request({{"op", "click"}, {"target", "actionSendReceive"}})["ok"].toBool())
            pressAt = SteadyClock::now() + 5s;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The follow-up the reader's row on the Subscribers page names as the next one.
QString NextFollowUpShown(RunningProgram& program)
{
    program.Click("actionEdit");
    program.WaitForWidget("listPropertySheet/pages");
    ShowTab(program, "listPropertySheet/pages", "Subscribers");
    QString next;
    EXPECT_TRUE(program.WaitUntil("subscribersPage/subscribers", [&next](const QJsonObject& grid) {
        const QJsonArray rows = grid["cells"].toArray();
        if (rows.size() != 1 || rows[0].toArray()[0].toString() != kReader)
            return false;
        next = rows[0].toArray()[3].toString();
        return true;
    })) << "the Subscribers page does not show the reader alone";
    program.Click("listPropertySheet/cancel");
    EXPECT_TRUE(WaitForMainWindowAlone(program));
    return next;
}

// Opens the list's sheet again until the Subscribers page names `expected` as the reader's next
// follow-up: the reader moves on once the program has the result of the last sending.
bool WaitForNextFollowUpShown(RunningProgram& program, const QString& expected)
{
    testsupport::WorkDeadline deadline = program.StepDeadline();
    QString shown;
    do {
        shown = NextFollowUpShown(program);
        if (shown == expected)
            return true;
        std::this_thread::sleep_for(500ms);
    } while (!deadline.Passed());
    ADD_FAILURE() << "the Subscribers page names \"" << shown.toStdString()
                  << "\" as the next follow-up, not \"" << expected.toStdString() << "\"";
    return false;
}

// A move of the program's clock, counted from the one before, and what the reader should have
// received once a mail cycle ran after it; the next follow-up the Subscribers page then shows,
// where the step looks.
struct ClockStep {
    std::chrono::seconds forward;
    int welcomes;
    int secondLetters;
    const char* when;
    const char* nextShown = nullptr;
};
constexpr ClockStep kClockSteps[] = {
    {6min, 0, 0, "six minutes after subscribing"},
    {5min, 1, 0, "eleven minutes after subscribing", kSecondLetter.name},
    {47h, 1, 0, "47 hours after the welcome"},
    {2h, 1, 1, "49 hours after the welcome", "(none)"},
    {168h, 1, 1, "a week later"},
};

TEST(FollowUpJourney, NewSubscriberGetsBothFollowUpsInTurn)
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
    MakeMailingList(program, "Weekly Letters", [&] { SetUpList(program, dovecot, smtp); });
    ASSERT_EQ(FirstColumn(program, "listIconView"), QStringList{"Weekly Letters"});

    SCOPED_TRACE("the reader subscribes by mail");
    dovecot.Deliver(kListUser, SubscribeRequest());
    const int begunBefore = CountLogLines(home, "Processing started");
    ASSERT_TRUE(PressSendReceive(program)) << "Send/Receive never took a click";
    ASSERT_TRUE(program.WaitUntil("incomingMailReport", [](const QJsonObject& report) {
        const QJsonArray rows = report["cells"].toArray();
        return rows.size() == 1 && rows[0].toArray().first().toString().contains(kReader);
    })) << "the subscription was not fetched";
    ASSERT_TRUE(WaitForCycleBegunAfter(program, home, begunBefore))
        << "the subscription was not processed";
    ASSERT_TRUE(WaitForNextFollowUpShown(program, kWelcome.name));

    for (const ClockStep& step : kClockSteps) {
        SCOPED_TRACE(step.when);
        ASSERT_TRUE(RunCycleAfterMove(program, home, step.forward)) << "no mail cycle ran";
        // A follow-up is handed on within the cycle; the sending itself follows it.
        EXPECT_EQ(CountLogLines(home, "Following up " + std::string(kReader)),
                  step.welcomes + step.secondLetters);
        EXPECT_TRUE(program.WaitUntil("mainFrame", [&](const QJsonObject&) {
            return CountArrived(smtp, kWelcome) >= step.welcomes &&
                   CountArrived(smtp, kSecondLetter) >= step.secondLetters;
        })) << "a follow-up did not arrive";
        EXPECT_EQ(CountArrived(smtp, kWelcome), step.welcomes);
        EXPECT_EQ(CountArrived(smtp, kSecondLetter), step.secondLetters);
        // The interval of the next follow-up counts from the moment this one was sent.
        if (step.nextShown) {
            ASSERT_TRUE(WaitForNextFollowUpShown(program, step.nextShown));
        }
    }

    SCOPED_TRACE("the event log names both follow-ups");
    Type(program, "quickSearch", "Following up");
    ShowTab(program, "statusTabs", "Event Log");
    EXPECT_TRUE(program.WaitUntil("eventLog", [](const QJsonObject& log) {
        const QString rows = QJsonDocument(log["cells"].toArray()).toJson();
        return log["rows"].toInt() == 2 && rows.contains(kWelcome.name) &&
               rows.contains(kSecondLetter.name);
    })) << "the event log does not show the two follow-ups";
    program.CheckWindow("mainFrame", "followups-event-log.png");

    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys

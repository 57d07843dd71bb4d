// The first day: the program starts on a machine that has never run it, is set up, ends, and
// starts again with what the first run left in its data folder: its view, its check period and
// the mail servers it sends through and reads from.
#include "journeys/ProgramDriver.h"
#include "journeys/TrustedMailServers.h"

#include "support/DovecotServer.h"
#include "support/SmtpTestServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace journeys {
namespace {

// Each test here runs the program twice over one Home, so that the second run can show only what
// the first one left in the data folder. The first run starts through the run script and has to
// get past the wizard; the second starts directly and meets the main window. The mail test goes
// down through nested dialogs and back: OpenMailSettings opens the sheet, the two Check functions
// each begin and end with that sheet open, and CloseOptions leaves it. A click that opens or
// closes a dialog is followed by a wait for the next widget, since the program answers in its own
// time.
bool IsShown(const QJsonObject& state)
{
    return state["visible"].toBool();
}

TEST(FirstStartJourney, StartsFreshEndsAndStartsAgainWithItsData)
{
    Home home;
    // Home must not have made the folder itself, or finding it after the start would prove nothing
    // about the program.
    ASSERT_FALSE(std::filesystem::exists(home.DataFolder()));
    {
        SCOPED_TRACE("first start on a fresh machine, as the README says");
        RunningProgram program(home, {}, StartBy::RunScript);
        // A fatal failure inside a helper returns from that helper only; the macro makes it end
        // the test as well.
        ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program, kRunScriptBound));
        EXPECT_TRUE(std::filesystem::is_directory(home.DataFolder()));
        // A fresh data folder opens the first-run wizard over the window; its defaults will do.
        ASSERT_TRUE(program.WaitUntil("finish", &IsShown)) << "no first-run wizard";
        program.CheckWindow("setupWizard", "first-start-wizard.png");
        program.Click("finish");
        program.CheckWindow("mainFrame", "first-start-main-window.png");
        // A choice the person makes that the data folder must keep.
        program.Click("actionDetails");
        // The choice has to be seen as taken before the exit is asked for.
        EXPECT_TRUE(program.WaitUntil("actionDetails", &IsChecked));
        program.ExitThroughMenu();
        // The second run reads what this exit leaves behind, so a bad exit code ends the test
        // here. The block also destroys this RunningProgram before the next one starts on the same
        // folder.
        ASSERT_EQ(program.WaitForExit(), 0);
    }
    {
        SCOPED_TRACE("second start");
        RunningProgram program(home);
        ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
        // Nothing in this run clicks the action, so its state comes from the start alone.
        EXPECT_TRUE(program.WaitUntil("actionDetails", &IsChecked))
            << "the list view lost the view chosen in the first run";
        program.CheckWindow("mainFrame", "second-start-main-window.png");
        program.ExitThroughMenu();
        EXPECT_EQ(program.WaitForExit(), 0);
    }
}

constexpr const char* kMailbox = "desk";
constexpr const char* kMailboxPassword = "secret";

// Options > Mail Settings, and one of its buttons that opens the Mail Settings sheet.
void OpenMailSettings(RunningProgram& program, const QString& button)
{
    // `button` is the widget's name on the options page, such as "outgoingAccounts".
    program.Click("actionOptions");
    program.WaitForWidget("optionsSheet/mailSettingsPage/" + button);
    program.Click("optionsSheet/mailSettingsPage/" + button);
    program.WaitForWidget("mailSettings/pages");
}

// The same name, "ok" or "cancel", is pressed on both sheets, the inner one first, so both are
// either accepted or dropped.
void CloseOptions(RunningProgram& program, const QString& button)
{
    program.Click("mailSettings/" + button);
    program.WaitForWidget("optionsSheet/" + button);
    program.Click("optionsSheet/" + button);
    EXPECT_TRUE(WaitForMainWindowAlone(program)) << "the options did not close";
}

// Waits for the widget before reading it, so it can directly follow the click that opens its
// dialog.
QString TextOf(RunningProgram& program, const QString& target)
{
    return program.WaitForWidget(target)["text"].toString();
}

// The outgoing server as stored: its settings, and a test message through it.
void CheckOutgoingServer(RunningProgram& program, const testsupport::SmtpTestServer& smtp)
{
    // Needs the Mail Settings sheet open, on whichever tab.
    ShowTab(program, "mailSettings/pages", "Outgoing Mail");
    const QString servers = "mailSettings/outgoingPage/servers";
    program.WaitForWidget(servers);
    const QStringList listed = FirstColumn(program, servers);
    // Guards first(), which must not be called on an empty list. It returns before the account's
    // dialog is opened, so the caller still finds the sheet open and can go on.
    ASSERT_EQ(listed.size(), 1) << listed.join(", ").toStdString();
    SelectRow(program, servers, listed.first());
    program.WaitForWidget("mailSettings/outgoingPage/edit");
    program.Click("mailSettings/outgoingPage/edit");
    EXPECT_EQ(TextOf(program, "outgoingAccountDialog/hostName"), "127.0.0.1");
    EXPECT_EQ(TextOf(program, "outgoingAccountDialog/deliveryMethod"), "SMTP Server");
    program.Click("outgoingAccountDialog/moreSettings");
    ShowTab(program, "advancedSettings/pages", "Connection");
    // Text that is not a number becomes 0, which cannot equal the port of a listening server.
    EXPECT_EQ(TextOf(program, "advancedSettings/connectionPage/port").toInt(), smtp.Port());
    program.Click("advancedSettings/cancel");
    program.WaitForWidget("outgoingAccountDialog/testSettings");
    program.Click("outgoingAccountDialog/testSettings");
    program.WaitForWidget("outgoingAccountTestDialog/test");
    Type(program, "outgoingAccountTestDialog/from", "desk@example.test");
    Type(program, "outgoingAccountTestDialog/to", "reader@example.org");
    program.Click("outgoingAccountTestDialog/test");
    // The widget's state is ignored: WaitUntil only serves to ask the SMTP server again and again
    // until a message has come.
    EXPECT_TRUE(program.WaitUntil("outgoingAccountTestDialog", [&smtp](const QJsonObject&) {
        return smtp.CountMessages() >= 1;
    })) << "the test message did not reach the SMTP server";
    // Close comes back once the test has its outcome.
    program.WaitForWidget("outgoingAccountTestDialog/close");
    program.CheckWindow("outgoingAccountTestDialog", "outgoing-server-test.png");
    program.Click("outgoingAccountTestDialog/close");
    program.WaitForWidget("outgoingAccountDialog/cancel");
    program.Click("outgoingAccountDialog/cancel");
    program.WaitForWidget("mailSettings/pages");
    const std::vector<testsupport::ReceivedSmtpMessage> sent = smtp.Messages();
    // The wait above was content with one message or more; counted again after the test's outcome,
    // a message sent twice fails here. It also guards sent[0].
    ASSERT_EQ(sent.size(), 1u);
    // Compares the whole list, so an additional recipient fails as well.
    EXPECT_EQ(sent[0].recipients, std::vector<std::string>{"reader@example.org"});
}

// The incoming account as stored: its settings, and a test log-in to the mailbox with them.
void CheckIncomingAccount(RunningProgram& program, const testsupport::DovecotServer& dovecot)
{
    // Like the outgoing check, starts from the open sheet and returns to it, so the two can run in
    // either order.
    ShowTab(program, "mailSettings/pages", "Incoming Mail");
    const QString accounts = "mailSettings/incomingPage/accounts";
    program.WaitForWidget(accounts);
    const QStringList listed = FirstColumn(program, accounts);
    ASSERT_EQ(listed.size(), 1) << listed.join(", ").toStdString();
    SelectRow(program, accounts, listed.first());
    program.WaitForWidget("mailSettings/incomingPage/edit");
    program.Click("mailSettings/incomingPage/edit");
    EXPECT_EQ(TextOf(program, "incomingAccountDialog/emailAddress"),
              QString(kMailbox) + "@example.test");
    EXPECT_EQ(TextOf(program, "incomingAccountDialog/hostName"), "127.0.0.1");
    EXPECT_EQ(TextOf(program, "incomingAccountDialog/login"), kMailbox);
    program.Click("incomingAccountDialog/moreSettings");
    EXPECT_EQ(TextOf(program, "incomingAdvancedDialog/port").toInt(), dovecot.Pop3Port());
    program.Click("incomingAdvancedDialog/cancel");
    program.WaitForWidget("incomingAccountDialog/testSettings");
    program.Click("incomingAccountDialog/testSettings");
    // The box comes up once the log-in has its outcome, and its text tells which one.
    EXPECT_EQ(program.WaitForWidget("messageBox")["text"].toString().toStdString(), "Success!")
        << "the stored account does not log in to the mailbox";
    program.CheckWindow("messageBox", "incoming-account-test.png");
    program.Click("messageBox/OK");
    program.WaitForWidget("incomingAccountDialog/cancel");
    program.Click("incomingAccountDialog/cancel");
    program.WaitForWidget("mailSettings/pages");
}

// The wizard asks how often to check for mail; the mail servers are set up in Options > Mail
// Settings afterwards, as the wizard leaves them.
TEST(FirstStartJourney, MailServersSetUpAfterTheWizardServeTheNextStart)
{
    // An empty reason means that nothing is missing; otherwise the test is skipped before any
    // server or program starts.
    if (const std::string missing = TrustedMailServers::MissingReason(); !missing.empty())
        GTEST_SKIP() << missing;
    // Lives through both runs, so the ports stored in the first are still the right ones in the
    // second. Declared before the programs, it is destroyed after them.
    TrustedMailServers servers(kMailbox, kMailboxPassword);
    testsupport::DovecotServer& dovecot = servers.dovecot;
    testsupport::SmtpTestServer& smtp = servers.smtp;

    Home home;
    {
        SCOPED_TRACE("first start: the wizard, then the mail servers in Options");
        RunningProgram program(home, {}, StartBy::RunScript);
        ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program, kRunScriptBound));
        ASSERT_TRUE(program.WaitUntil("finish", &IsShown)) << "no first-run wizard";
        Type(program, "setupWizard/period", "30");
        program.Click("finish");
        // The wizard lies over the main window and must be gone before the options are opened from
        // there.
        ASSERT_TRUE(WaitForMainWindowAlone(program)) << "the wizard did not close";
        OpenMailSettings(program, "outgoingAccounts");
        AddOutgoingServerInMailSettings(program, smtp.Port());
        AddIncomingAccountInMailSettings(program, kMailbox, kMailboxPassword, dovecot.Pop3Port());
        program.CheckWindow("mailSettings", "mail-settings.png");
        // "ok" on both sheets keeps the two new accounts for the next start.
        CloseOptions(program, "ok");
        program.ExitThroughMenu();
        ASSERT_EQ(program.WaitForExit(), 0);
    }
    SCOPED_TRACE("second start: the servers are listed with their settings and work");
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    // The steps of OpenMailSettings are written out here because the check period is read on the
    // options page between them.
    program.Click("actionOptions");
    EXPECT_EQ(TextOf(program, "optionsSheet/mailSettingsPage/period"), "30")
        << "the wizard's check period was not kept";
    program.CheckWindow("optionsSheet", "options-mail-settings.png");
    program.Click("optionsSheet/mailSettingsPage/incomingAccounts");
    program.WaitForWidget("mailSettings/pages");
    CheckIncomingAccount(program, dovecot);
    CheckOutgoingServer(program, smtp);
    // This run only looked at the settings, so both sheets are left by "cancel".
    CloseOptions(program, "cancel");

    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys

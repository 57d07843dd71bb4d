// A list's bounce handling chosen through its windows as a person does: in the list's sheet,
// Mail Settings, bounce handling on, "handling", the first class ticked and Return, then the
// sheet's OK. Opened again, the sheet shows the choice and the list keeps its name; a bounce of
// that class from the list's Dovecot mailbox removes the subscriber, one of a class left unticked
// (a temporary failure) removes nobody, and nor do people's notes that a delivery to a subscriber
// failed: one from a family's info@ mailbox with the code they got, one whose mail program names
// the family's postmaster@ as its sender, a notice forwarded out of Outlook under a short line.
#include "journeys/DisplayInput.h"
#include "journeys/ProgramDriver.h"
#include "journeys/TrustedMailServers.h"
#include "journeys/WindowManager.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace journeys {
namespace {

constexpr const char* kListUser = "garden";
constexpr const char* kListPassword = "secret";
constexpr const char* kListName = "Garden News";
// The failed recipients of two bounces of the corpus: the first cannot be delivered to, the
// second's delivery is only delayed.
constexpr const char* kUndeliverable = "tom.baker@example.net";
constexpr const char* kDelayed = "ines.k@example.pt";
// The address that people's notes of the corpus say mail to failed.
constexpr const char* kNamedInANote = "kim@example.org";

void WaitUntilActive(RunningProgram& program, const QString& window)
{
    EXPECT_TRUE(program.WaitUntil(
        window, [](const QJsonObject& state) { return state["active"].toBool(); }))
        << window.toStdString() << " never got the keyboard";
}

// The bounce dialog has closed, by its OK, Return or Cancel.
bool WaitForBounceDialogClosed(RunningProgram& program)
{
    return program.WaitUntil("listPropertySheet", [&program](const QJsonObject&) {
        for (const QJsonValue& window : program.Request({{"op", "windows"}})["windows"].toArray())
            if (window.toObject()["name"].toString() == "bounceHandlingDialog")
                return false;
        return true;
    });
}

bool IsUnchecked(const QJsonObject& state)
{
    return !IsChecked(state);
}

void AddSubscriber(RunningProgram& program, const QString& email, const QString& count)
{
    program.Click("subscribersPage/add");
    program.WaitForWidget("editMemberDialog/email");
    Type(program, "editMemberDialog/email", email);
    program.Click("editMemberDialog/ok");
    EXPECT_TRUE(program.WaitUntil(
        "subscribersPage/subscriberCount",
        [&count](const QJsonObject& shown) { return shown["text"].toString() == count; }))
        << email.toStdString() << " was not added";
}

// The new list's sheet: its mailbox, bounce handling with the first class only, three subscribers.
void SetUpList(RunningProgram& program, const TrustedMailServers& servers)
{
    ShowTab(program, "listPropertySheet/pages", "Mail Settings");
    program.WaitForWidget("listPropertySheet/incomingAccounts");
    AddIncomingAccount(program, kListUser, kListPassword, servers.dovecot.Pop3Port());
    AddOutgoingServer(program, servers.smtp.Port());
    ChooseNewestIncomingAccount(program);
    SwitchOn(program, "listPropertySheet/handleBounces");

    program.Click("listPropertySheet/bounceHandling");
    program.WaitForWidget("bounceHandlingDialog/undeliverable");
    program.Click("bounceHandlingDialog/undeliverable");
    EXPECT_TRUE(program.WaitUntil("bounceHandlingDialog/undeliverable", &IsChecked));
    program.CheckWindow("bounceHandlingDialog", "bounce-handling-ticked.png");
    WaitUntilActive(program, "bounceHandlingDialog");
    ASSERT_FALSE(testing::Test::HasFailure());
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Return));
    ASSERT_TRUE(WaitForBounceDialogClosed(program)) << "Return did not take the dialog's OK";

    ShowTab(program, "listPropertySheet/pages", "Subscribers");
    program.WaitForWidget("subscribersPage/add");
    AddSubscriber(program, kUndeliverable, "1");
    AddSubscriber(program, kDelayed, "2");
    AddSubscriber(program, kNamedInANote, "3");
}

// The sheet opened again shows the handling as it was chosen, under the list's own name.
void ExpectTheChoiceShown(RunningProgram& program)
{
    program.Click("actionEdit");
    const QJsonObject name = program.WaitForWidget("listPropertySheet/generalPage/name");
    EXPECT_EQ(name["text"].toString().toStdString(), kListName);
    ShowTab(program, "listPropertySheet/pages", "Mail Settings");
    program.WaitForWidget("listPropertySheet/bounceHandling");
    EXPECT_TRUE(program.WaitUntil("listPropertySheet/handleBounces", &IsChecked));
    program.Click("listPropertySheet/bounceHandling");
    program.WaitForWidget("bounceHandlingDialog/undeliverable");
    EXPECT_TRUE(program.WaitUntil("bounceHandlingDialog/undeliverable", &IsChecked))
        << "the ticked class is not shown";
    EXPECT_TRUE(program.WaitUntil("bounceHandlingDialog/blocked", &IsUnchecked));
    EXPECT_TRUE(program.WaitUntil("bounceHandlingDialog/temporary", &IsUnchecked));
    program.CheckWindow("bounceHandlingDialog", "bounce-handling-reopened.png");
    program.Click("bounceHandlingDialog/cancel");
    EXPECT_TRUE(WaitForBounceDialogClosed(program));
    program.Click("listPropertySheet/cancel");
    EXPECT_TRUE(WaitForMainWindowAlone(program));
}

std::string ListNames(RunningProgram& program)
{
    return FirstColumn(program, "listIconView").join(", ").toStdString();
}

QStringList Subscribers(RunningProgram& program)
{
    program.Click("actionEdit");
    program.WaitForWidget("listPropertySheet/pages");
    ShowTab(program, "listPropertySheet/pages", "Subscribers");
    program.WaitForWidget("subscribersPage/subscribers");
    const QStringList members = FirstColumn(program, "subscribersPage/subscribers");
    program.Click("listPropertySheet/cancel");
    EXPECT_TRUE(WaitForMainWindowAlone(program));
    return members;
}

TEST(BounceHandlingJourney, TheChosenClassIsKeptShownAndActedOn)
{
    if (const std::string missing = TrustedMailServers::MissingReason(); !missing.empty())
        GTEST_SKIP() << missing;
    TrustedMailServers servers(kListUser, kListPassword);
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, kListName, [&] { SetUpList(program, servers); });
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(ListNames(program), kListName);

    SCOPED_TRACE("the sheet opened again");
    ExpectTheChoiceShown(program);

    SCOPED_TRACE("two bounces and people's notes arrive");
    for (const char* message :
         {"postfix_user_unknown.eml", "postfix_delayed.eml", "human_info_mailbox_own_domain.eml",
          "human_sender_postmaster_catchall.eml", "human_outlook_forward_keeps_subject.eml"})
        servers.dovecot.Deliver(kListUser, testsupport::ReadFileBytes(testsupport::FixturePath(
                                               std::string("bounces/") + message)));
    const int begunBefore = CountLogLines(home, "Processing started");
    EXPECT_TRUE(PressSendReceive(program)) << "Send/Receive never took a click";
    EXPECT_TRUE(WaitForCycleBegunAfter(program, home, begunBefore)) << "the bounces were not "
                                                                       "processed";
    const QStringList members = Subscribers(program);
    EXPECT_FALSE(members.contains(kUndeliverable)) << members.join(", ").toStdString();
    EXPECT_TRUE(members.contains(kDelayed)) << members.join(", ").toStdString();
    EXPECT_TRUE(members.contains(kNamedInANote)) << members.join(", ").toStdString();
    EXPECT_EQ(ListNames(program), kListName);

    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys

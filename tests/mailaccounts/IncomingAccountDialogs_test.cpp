/*
 * Drives the incoming-account dialogs, and the settings sheet that lists the accounts, by finding
 * child widgets by name, acting on them and checking the account behind them. A dialog is built on
 * an editor made by the fixture's account store, so a check can look at the widget, at the
 * editor's unsaved account or at the stored ids. Message boxes and help requests go to recorders,
 * which have to be in place before the click that triggers them. One helper runs a real receiver
 * against a dead port, to compare the time-out it traces with the one the slider shows.
 */
#include "controls/DialogHelp.h"
#include "controls/UrlLink.h"
#include "editors/IncomingMailAccountEditor.h"
#include "jobdaemon/DeliveryThrottle.h"
#include "jobdaemon/SqliteDeliveryThrottleMapper.h"
#include "mailaccounts/IncomingAccountDialogs.h"
#include "mailaccounts/MailAccountsDialog.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountMapper.h"
#include "receivedaemon/PopMessageReceiverImpl.h"
#include "senddaemon/SendDaemon.h"
#include "utility/runtime/MessageBox.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"
#include "../jobdaemon/SchedulerFixture.h"
#include "MessageBoxRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>
#include <string>

namespace {

class IncomingAccountDialogsTest : public testing::Test {
protected:
    ReceiveDaemon::Implementation::AccountMapper mapper{testsupport::MakeScratchFolder("data")};
    // Built from the mapper, so it has to stay declared after it. GoogleTest makes a new fixture
    // object for each test.
    ReceiveDaemonEditor accounts{mapper};
};

// The second box counts in reverse: ticking it clears the bit worth 2, so the mode goes from 3 to
// 1. Unticking the first box gives 0 and also unticks and disables the second. Ticking it again
// therefore returns to 3, not to the 1 chosen before.
TEST_F(IncomingAccountDialogsTest, LeaveCopyBoxesSetTheModeBits)
{
    auto editor = accounts.CreateAccountEditor();
    CIncomingMailAccountDialog dialog(*editor);
    auto* leave = Child<QCheckBox>(dialog, "leaveCopies");
    auto* dontLeave = Child<QCheckBox>(dialog, "dontLeaveTriggering");
    EXPECT_TRUE(leave->isChecked());
    EXPECT_TRUE(dontLeave->isEnabled());
    EXPECT_FALSE(dontLeave->isChecked());
    EXPECT_EQ(editor->GetAccount().GetMode(), 3);

    dontLeave->click();
    EXPECT_EQ(editor->GetAccount().GetMode(), 1);
    leave->click();
    EXPECT_EQ(editor->GetAccount().GetMode(), 0);
    EXPECT_FALSE(dontLeave->isEnabled());
    EXPECT_FALSE(dontLeave->isChecked());
    leave->click();
    EXPECT_EQ(editor->GetAccount().GetMode(), 3);
}

TEST_F(IncomingAccountDialogsTest, WhatIsItOpensTheHelpOfTheDialog)
{
    std::vector<int> opened;
    // The opener holds a reference to a local vector, so it is replaced below before that vector
    // goes out of scope.
    SetHelpOpener([&opened](int context) { opened.push_back(context); });
    auto editor = accounts.CreateAccountEditor();
    CIncomingMailAccountDialog dialog(*editor);
    Child<CURLLink>(dialog, "whatIsIt")->Activate();
    SetHelpOpener({});
    // Comparing the whole vector also proves that the link opened help exactly once.
    EXPECT_EQ(opened, std::vector<int>{DialogHelpContext(397)});
}

TEST_F(IncomingAccountDialogsTest, GmailFieldsAndTheTestButtonFollowWhatIsTyped)
{
    auto editor = accounts.CreateAccountEditor();
    CIncomingMailAccountDialog dialog(*editor);
    auto* test = Child<QPushButton>(dialog, "testSettings");
    EXPECT_FALSE(test->isEnabled());
    for (const auto& [field, text] : {std::pair{"emailAddress", "ann@example.test"},
                                      std::pair{"hostName", "pop.example.test"},
                                      std::pair{"login", "ann"}}) {
        auto* edit = Child<QLineEdit>(dialog, field);
        edit->setText(text);
        // QLineEdit emits textEdited only for a user's edits, not for setText, so the signal is
        // raised by hand.
        edit->textEdited(text); // as typing does
    }
    EXPECT_TRUE(test->isEnabled());

    auto* type = Child<QComboBox>(dialog, "accountType");
    type->setCurrentText("Gmail");
    // Likewise, QComboBox emits activated only when the user picks an entry, not when code changes
    // the current one.
    type->activated(type->currentIndex());
    EXPECT_TRUE(Child<QLineEdit>(dialog, "emailAddress")->isReadOnly());
    EXPECT_TRUE(Child<QLineEdit>(dialog, "hostName")->isReadOnly());
    auto* login = Child<QLineEdit>(dialog, "login");
    login->setText("bob");
    login->textEdited("bob");
    EXPECT_TRUE(Child<QLineEdit>(dialog, "emailAddress")->text().startsWith("bob"));

    // Built on the same editor while the first dialog is still open, so the read-only port shows
    // that the Gmail choice reached the editor without any confirmation.
    CIncomingMailAccountAdvancedDialog advanced(*editor);
    EXPECT_TRUE(Child<QLineEdit>(advanced, "port")->isReadOnly());
}

TEST_F(IncomingAccountDialogsTest, AFailedConnectionTestSaysWhyWithoutThePassword)
{
    auto editor = accounts.CreateAccountEditor();
    editor->SetEmailAddress("ann@example.test");
    editor->SetHostName("127.0.0.1");
    editor->SetPort(1); // nothing listens there
    editor->SetLogin("ann");
    editor->SetPassword("Pw-never-shown");
    editor->SetTimeout(10);
    CIncomingMailAccountDialog dialog(*editor);
    MessageBoxRecorder::Install();
    Child<QPushButton>(dialog, "testSettings")->click();
    // Fatal on failure, because the next line indexes the first recorded box.
    ASSERT_EQ(MessageBoxRecorder::shown.size(), 1u);
    const MessageBoxRequest& box = MessageBoxRecorder::shown[0];
    EXPECT_EQ(box.mainInstruction, "Incorrect settings.");
    EXPECT_TRUE(box.content.starts_with("Your account settings are incorrect. The server returned "
                                        "the following error: "));
    // The fixed introduction is 78 characters long, so a size above 80 means that at least three
    // characters of reason follow it.
    EXPECT_GT(box.content.size(), 80u) << "the reason follows: " << box.content;
    EXPECT_EQ(box.content.find("Pw-never-shown"), std::string::npos);
    EXPECT_TRUE(accounts.GetAccountIds().empty()) << "a test stores nothing";
}

// The seconds a receiver configured with this stored time-out writes into its trace.
int TimeoutTheReceiverUses(int stored)
{
    const auto folder = testsupport::MakeScratchFolder("trace");
    ReceiveDaemon::Implementation::PopMessageReceiverImpl receiver;
    receiver.SetTrace(true, folder);
    receiver.Configure("127.0.0.1", "ann", "pw", 1, stored); // nothing listens on port 1
    // The attempt is expected to fail; only the time-out written to the trace matters here.
    receiver.Connect();
    const std::string trace = testsupport::ReadFileBytes(folder / "PopTrace.txt");
    const auto at = trace.find("(timeout: ");
    // The 10 skips the length of "(timeout: ", and atoi stops at the first character that is not a
    // digit. A trace without the marker gives -1, which matches none of the expected values.
    return at == std::string::npos ? -1 : std::atoi(trace.c_str() + at + 10);
}

TEST_F(IncomingAccountDialogsTest, TheTimeoutSliderShowsWhatTheReceiverWaitsAndStaysUntilMoved)
{
    struct Case {
        int stored; // -1: as a new account has it
        int shown;
    };
    // Unset and 0 both show as 30, while values outside the slider's range show as its nearest
    // end: 5 as 10 and 900 as 600.
    for (const Case& c :
         {Case{-1, 30}, Case{0, 30}, Case{120, 120}, Case{45, 45}, Case{5, 10}, Case{900, 600}}) {
        auto editor = accounts.CreateAccountEditor();
        if (c.stored >= 0)
            editor->SetTimeout(c.stored);
        // Read back from the editor, because the -1 case keeps whatever a new account starts with.
        const int stored = editor->GetAccount().GetTimeout();
        CIncomingMailAccountAdvancedDialog advanced(*editor);
        auto* slider = Child<QSlider>(advanced, "timeout");
        EXPECT_EQ(slider->value(), c.shown) << stored;
        // At the ends the slider shows a limited value that differs from the stored one, so 5 and
        // 900 are not compared with the receiver. A stored 0 is, and has to give 30 there too.
        if (c.shown > 10 && c.shown < 600) // within the slider's range
            EXPECT_EQ(TimeoutTheReceiverUses(stored), c.shown) << stored;
        EXPECT_EQ(editor->GetAccount().GetTimeout(), stored) << "showing stores nothing";
        // 300 differs from every value shown above, so the slider really moves and emits its
        // change signal; setting an equal value would emit nothing.
        slider->setValue(300);
        EXPECT_EQ(editor->GetAccount().GetTimeout(), 300);
    }
}

TEST_F(IncomingAccountDialogsTest, TheSheetOpensOnItsStartPageAndTheIncomingPageListsAccounts)
{
    testsupport::SchedulerStore store;
    DataLayer::CMailingLists lists(store.folder / "LISTS.CST", false, nullptr, nullptr);
    SendDaemon::CSendDaemon daemon;
    ASSERT_TRUE(daemon.Initialize(store.folder / "Outbox"));
    OutgoingMailSettingsEditor outgoing(daemon, store.Manager().GetDeliveryThrottle());
    // Scripts the answer to the delete question asked near the end of the test.
    MessageBoxRecorder::Install({{"Delete this account?", {IDYES}}});

    // The sheet is declared last so that it is destroyed before the objects passed to it. The
    // final 1 is the start page.
    CMailAccountsDialog sheet(accounts, outgoing, store.Manager(), lists, nullptr, 1);
    sheet.show();
    EXPECT_EQ(sheet.ActivePageIndex(), 1);
    sheet.SetActivePage(0);
    // The outgoing page has buttons of the same names.
    QWidget& page = *Child<QWidget>(sheet, "incomingPage");
    auto* list = Child<QListWidget>(page, "accounts");
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(Child<QPushButton>(page, "edit")->isEnabled());

    // Queued before the click on "add", since that click does not return until the modal dialog
    // closes. The dialog's own event loop runs this callback, which cancels it.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        // A fatal failure inside a lambda leaves only the lambda, not the test.
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Incoming Mail Account");
        Child<QLineEdit>(*dialog, "login")->setText("typed but cancelled");
        Child<QPushButton>(*dialog, "cancel")->click();
    });
    Child<QPushButton>(page, "add")->click();
    EXPECT_TRUE(accounts.GetAccountIds().empty()) << "a cancelled add stores nothing";

    auto stored = accounts.CreateAccountEditor();
    stored->SetEmailAddress("ann@example.test");
    stored->SetHostName("pop.example.test");
    stored->SetLogin("ann");
    stored->Save();
    // The account was saved through a separate editor, not through the sheet, so the store is
    // refreshed before the list is checked.
    accounts.Refresh();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "ann@example.test") << "the address stands in for a name";
    // Delete acts on the selected account, so a row has to be current before the click.
    list->setCurrentRow(0);
    Child<QPushButton>(page, "delete")->click();
    EXPECT_EQ(MessageBoxRecorder::Instructions(), std::vector<std::string>{"Delete this account?"});
    EXPECT_TRUE(accounts.GetAccountIds().empty());
    EXPECT_EQ(list->count(), 0);
}

} // namespace

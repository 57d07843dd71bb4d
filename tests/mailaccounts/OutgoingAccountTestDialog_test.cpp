/*
 * Checks the dialog that sends a test message through an account still being edited: how it
 * refuses addresses, what it blocks during a run and what it logs. The fixture's Test fills in
 * both addresses and presses the button, and Log reads the result as plain text. A run happens on
 * a worker while the GUI thread keeps handling events, yet Test returns only after the outcome is
 * logged. The editor is never saved, so the daemon should hold no account at the end.
 */
#include "editors/OutgoingAccountPresets.h"
#include "mailaccounts/OutgoingAccountTestDialog.h"
#include "senddaemon/SendDaemon.h"
#include "support/TestSupport.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

namespace {

class OutgoingAccountTestDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(daemon.Initialize(testsupport::MakeScratchFolder("outbox")));
        editor = std::make_unique<SendDaemonAccountEditor>("", daemon);
        // A loopback address and a short timeout keep an attempt to connect on this machine and
        // brief.
        editor->SetHostName("127.0.0.1");
        editor->SetPort(1); // nothing listens there
        editor->SetTimeout(5);
    }

    // Both fields are overwritten, so a call doesn't depend on the one before. If the addresses
    // pass, the click handles events until the run is over, and callers can read the log straight
    // away.
    void Test(const QString& from, const QString& to)
    {
        Child<QLineEdit>(*dialog, "from")->setText(from);
        Child<QLineEdit>(*dialog, "to")->setText(to);
        auto* test = Child<QPushButton>(*dialog, "test");
        test->setFocus(); // as a mouse click does
        test->click();
    }

    QString Log() const { return dialog->findChild<QTextBrowser*>("log")->toPlainText(); }

    SendDaemon::CSendDaemon daemon;
    std::unique_ptr<SendDaemonAccountEditor> editor;
    // Declared after the editor so that it is destroyed first, since it is built on a reference to
    // that editor.
    std::unique_ptr<COutgoingMailAccountTestDialog> dialog;
};

TEST_F(OutgoingAccountTestDialogTest, AddressesAreCheckedFromFirstThenTo)
{
    struct Case {
        const char* from;
        const char* to;
        const char* refusal;
    };
    // Blanks alone count as no address. In the third case both addresses are bad and "ann@" is
    // named, which shows that From is checked first. In the last, a semicolon doesn't separate
    // recipients, whereas the comma in the next test does.
    const Case cases[] = {
        {"  ", "bob@example.test", "Type an email address into the \"From\" text box."},
        {"ann@example.test", "", "Type an email address into the \"To\" text box."},
        {"ann@", "bob", "\"ann@\" is not a valid email address. Type an email address into the "
                        "\"From\" text box."},
        {"ann@example.test", "bob@example.test;x", "\"bob@example.test;x\" is not a valid email "
                                                   "address. Type an email address into the "
                                                   "\"To\" text box."},
    };
    // One dialog serves all four cases, so each refusal has to replace the message of the one
    // before.
    dialog = std::make_unique<COutgoingMailAccountTestDialog>(*editor);
    ShowActive(*dialog);
    for (const Case& c : cases) {
        Test(c.from, c.to);
        ASSERT_NE(dialog->MessageTip(), nullptr);
        EXPECT_EQ(dialog->MessageTip()->Message().toStdString(), c.refusal);
    }
    EXPECT_EQ(Log(), "") << "no test ran";
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(OutgoingAccountTestDialogTest, RunsOnAWorkerAndLogsEveryRunEscaped)
{
    dialog = std::make_unique<COutgoingMailAccountTestDialog>(*editor);
    ShowActive(*dialog);
    bool checkedWhileRunning = false;
    // Queued before the click, this runs in the middle of Test. The flag proves that it ran at
    // all; without it, the checks inside could be skipped unnoticed.
    QTimer::singleShot(0, [&] {
        // The GUI thread answers while the worker sends; the buttons wait for the outcome.
        EXPECT_TRUE(dialog->IsTestRunning());
        EXPECT_FALSE(Child<QPushButton>(*dialog, "test")->isEnabled());
        EXPECT_FALSE(Child<QPushButton>(*dialog, "close")->isEnabled());
        // Does what the Escape key would do, which the disabled Close button alone wouldn't stop.
        dialog->reject();
        EXPECT_TRUE(dialog->isVisible()) << "closing waits for the test";
        checkedWhileRunning = true;
    });
    // Mail for the reserved null host counts as sent without any server.
    Test("ann@example.test", "bob@nullhost.invalid, carol@nullhost.invalid");
    EXPECT_TRUE(checkedWhileRunning);
    EXPECT_EQ(Log().toStdString(),
              "Sending test message from ann@example.test to bob@nullhost.invalid, "
              "carol@nullhost.invalid...\nSuccess!\nCheck the mailbox for the test message. It "
              "should be there within a few minutes.");

    // The host name looks like markup on purpose, and the recipient is an ordinary one this time,
    // so the run has to try to connect and fails.
    editor->SetHostName("<b>nowhere");
    Test("ann@example.test", "bob@example.test");
    const QString log = Log();
    EXPECT_TRUE(log.startsWith("Sending test message from ann@example.test to "
                               "bob@nullhost.invalid")) << "earlier lines stay";
    // Unescaped, the tag would be taken as bold type and vanish from the plain text, leaving only
    // "nowhere".
    EXPECT_TRUE(log.contains("Couldn't connect to the SMTP server \"<b>nowhere\"")) << log.toStdString();
    const QString html = dialog->findChild<QTextBrowser*>("log")->toHtml();
    EXPECT_FALSE(html.contains("<b>nowhere")) << "the server's and the user's text is escaped";
    EXPECT_TRUE(Child<QPushButton>(*dialog, "test")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(*dialog, "close")->isEnabled());
    Child<QPushButton>(*dialog, "close")->click();
    EXPECT_FALSE(dialog->isVisible());
    std::vector<std::string> ids;
    ASSERT_TRUE(daemon.GetAccountIds(ids));
    EXPECT_TRUE(ids.empty()) << "the test never touches the engine's outbox";
}

} // namespace

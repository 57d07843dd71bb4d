/*
 * Exercises the dialog for one outgoing mail account and its sheet of advanced settings, which
 * both work on the same account editor. Tests fill in widgets found by object name, press OK and
 * then read the outcome from the editor, the daemon or the throttle rules. A refusal arrives as a
 * message tip, whose text ClickOk returns, while a failed save arrives as a message box, which the
 * recorder answers and keeps. The editor carries unsaved values, so a test can change it beside
 * the dialog and see the dialog react on OK.
 */
#include "editors/OutgoingAccountPresets.h"
#include "editors/SendDaemonEditor.h"
#include "jobdaemon/SqliteDeliveryThrottleMapper.h"
#include "mailaccounts/OutgoingAccountAdvancedDialog.h"
#include "mailaccounts/OutgoingAccountDialog.h"
#include "senddaemon/SendDaemon.h"
#include "support/SqliteScript.h"
#include "support/TestSupport.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"
#include "MessageBoxRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>

namespace {

class OutgoingAccountDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(daemon.Initialize(testsupport::MakeScratchFolder("outbox")));
        // The recorder's lists are static and outlive a fixture, so they are emptied here. With no
        // answers scripted, it replies IDOK to any box.
        MessageBoxRecorder::Install();
    }

    std::unique_ptr<OutgoingMailAccountEditor> NewAccount()
    {
        auto editor = settings.CreateAccountEditor();
        // The new pointer takes over the object that release gives up. The cast goes through a
        // reference, so an editor of another type throws instead of turning into a null pointer.
        return std::unique_ptr<OutgoingMailAccountEditor>(
            &dynamic_cast<OutgoingMailAccountEditor&>(*editor.release()));
    }

    static void ChooseKind(COutgoingMailAccountDialog& dialog, const QString& kind)
    {
        auto* method = Child<QComboBox>(dialog, "deliveryMethod");
        const int index = method->findText(kind);
        // findText gives -1 for an unknown kind. The assertion leaves only this helper, so the
        // calling test goes on with the failure recorded.
        ASSERT_GE(index, 0) << kind.toStdString();
        method->setCurrentIndex(index);
        method->activated(index); // as the user's choice does
    }

    // Returns the text of the tip that OK brought up, or an empty string if none is visible. Empty
    // doesn't prove success, since a failed save reports through a message box, so callers check
    // the dialog's result as well.
    static QString ClickOk(QDialog& dialog)
    {
        // The cast is unchecked, so only dialogs derived from CDialogExt may be passed in.
        auto& validated = static_cast<CDialogExt&>(dialog);
        // A tip left over from an earlier click would otherwise be taken for the answer to this
        // one.
        if (validated.MessageTip())
            validated.MessageTip()->Hide();
        auto* ok = Child<QPushButton>(dialog, "ok");
        ok->setFocus(); // as a mouse click does
        ok->click();
        // Asked for again after the click, because there may be no tip object before the first
        // refusal.
        auto* tip = validated.MessageTip();
        return tip && tip->isVisible() ? tip->Message() : QString();
    }

    std::vector<std::string> Ids()
    {
        std::vector<std::string> ids;
        // An ASSERT can't be used here, as it needs a function that returns void.
        EXPECT_TRUE(daemon.GetAccountIds(ids));
        return ids;
    }

    SendDaemon::CSendDaemon daemon;
    // Kept as a member of its own because one test runs SQL on this file while the mapper is using
    // it. It must stay above the mapper, which is built from it.
    std::filesystem::path jobs = testsupport::MakeScratchFolder("jobs") / "jobs.db3";
    JobDaemon::SqliteDeliveryThrottleMapper mapper{jobs};
    JobDaemon::DeliveryThrottle throttle{mapper};
    OutgoingMailSettingsEditor settings{daemon, throttle};
};

TEST_F(OutgoingAccountDialogTest, EachKindShowsItsRowsAndItsPort)
{
    struct Case {
        const char* kind;
        std::vector<const char*> shown;
        const char* port;
        bool portEditable;
    };
    // Rows that a case doesn't name in shown must be hidden, so both directions are checked for
    // each kind.
    const std::vector<const char*> rows = {"hostName", "authorization", "popAuth", "dnsServer",
                                           "accountLogin"};
    const Case cases[] = {
        {"SMTP Server", {"hostName", "authorization", "popAuth"}, "25", true},
        {"Direct delivery", {"dnsServer"}, "25", false},
        {"Gmail", {"accountLogin"}, "587", false},
        {"ElasticEmail", {"accountLogin"}, "2525", false},
        {"SMTP Server - SSL", {"hostName", "authorization", "popAuth"}, "587", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each kind starts from a new editor, so the port and host of the previous case can't leak
        // into this one.
        auto editor = NewAccount();
        COutgoingMailAccountDialog dialog(*editor);
        ChooseKind(dialog, c.kind);
        // Enough for a display name, which the sheet's General page asks for.
        for (const char* field : {"hostName", "dnsServer"})
            if (dialog.findChild<QWidget*>(field)->isVisibleTo(&dialog))
                Child<QLineEdit>(dialog, field)->setText("mail.example.test");
        for (const char* row : rows) {
            // The dialog is never shown in this test, so isVisible would be false throughout;
            // isVisibleTo tells whether the row would appear along with the dialog. The
            // string_view makes find compare the names by content rather than by address.
            const bool expected = std::find(c.shown.begin(), c.shown.end(), std::string_view(row)) !=
                                  c.shown.end();
            EXPECT_EQ(dialog.findChild<QWidget*>(row)->isVisibleTo(&dialog), expected) << row;
        }

        COutgoingMailAccountAdvancedDialog sheet(*editor, &dialog);
        auto* port = Child<QLineEdit>(sheet, "port");
        EXPECT_EQ(port->text(), c.port);
        EXPECT_EQ(port->isEnabled(), c.portEditable);
        // setText works on a disabled field too, so this also tries to change the fixed ports.
        // Afterwards both SMTP Server kinds hold 2587, while Gmail still has 587 and direct
        // delivery 25.
        port->setText("2587");
        // A fixed port is never written back: the sheet's OK would fail on a kind without one.
        Child<QPushButton>(sheet, "ok")->click();
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
        EXPECT_EQ(editor->GetConfig().GetPort(), c.portEditable ? 2587 : std::stoi(c.port));
    }
}

TEST_F(OutgoingAccountDialogTest, RefusalsPointAtTheirFieldOrAtMoreSettings)
{
    // This account is saved first so that its display name is taken when the second one tries to
    // use it.
    auto stored = NewAccount();
    stored->SetHostName("smtp.example.test");
    stored->SetDisplayName("Relay");
    stored->Save();

    // The value goes straight into the daemon, and a new editor then loads it. The note must
    // therefore come from the stored setting and not from anything done in a dialog.
    ASSERT_TRUE(daemon.SetAccountValue(stored->GetAccountId(), "AcceptAnyCertificate", "True"));
    {
        auto relaxed = settings.EditAccount(stored->GetAccountId());
        COutgoingMailAccountDialog shown(dynamic_cast<OutgoingMailAccountEditor&>(*relaxed));
        EXPECT_TRUE(Child<QLabel>(shown, "certificateNote")->isVisibleTo(&shown))
            << "a relaxed check is visible";
    }

    auto editor = NewAccount();
    COutgoingMailAccountDialog dialog(*editor);
    EXPECT_FALSE(Child<QLabel>(dialog, "certificateNote")->isVisibleTo(&dialog));
    // The focus checks below need an active window, because QApplication::focusWidget reports a
    // widget only there.
    ShowActive(dialog);
    EXPECT_EQ(ClickOk(dialog), "Type a valid SMTP server address into the text box labeled "
                               "\"SMTP server name\".");
    EXPECT_EQ(QApplication::focusWidget(), dialog.findChild<QWidget*>("hostName"));

    Child<QLineEdit>(dialog, "hostName")->setText("other.example.test");
    // "RELAY" clashes with the stored "Relay", so names are compared without regard to case. The
    // name was set through the editor and isn't a field of this dialog, so the tip sends the user
    // to More Settings and the focus follows.
    editor->SetDisplayName("RELAY");
    EXPECT_EQ(ClickOk(dialog), "You need to correct some settings.\n\nClick \"More Settings\".");
    EXPECT_EQ(QApplication::focusWidget(), dialog.findChild<QWidget*>("moreSettings"));
    // The one id is that of the stored relay.
    EXPECT_EQ(Ids().size(), 1u) << "nothing saved";

    ChooseKind(dialog, "Gmail");
    EXPECT_FALSE(Child<QPushButton>(dialog, "testSettings")->isEnabled()) << "no login yet";
    Child<QLineEdit>(dialog, "accountLogin")->setText("ann");
    EXPECT_TRUE(Child<QPushButton>(dialog, "testSettings")->isEnabled());
    EXPECT_EQ(ClickOk(dialog), "");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Under Gmail the name is put together from the login and the kind, so the clashing "RELAY" no
    // longer stands in the way of OK.
    EXPECT_EQ(GetOutgoingAccountDisplayName(editor->GetAccountId(), daemon), "ann (Gmail)");
}

TEST_F(OutgoingAccountDialogTest, LimitsAreStoredWithTheAccountOnOkOnlyAndAFailedSaveCanBeRetried)
{
    {
        auto cancelled = NewAccount();
        COutgoingMailAccountDialog dialog(*cancelled);
        Child<QLineEdit>(dialog, "hostName")->setText("smtp.example.test");
        // The rule is given to an editor that is then cancelled; no account may appear in the
        // daemon.
        cancelled->SetRule(cancelled->NewRuleId(), JobDaemon::ThrottleRule(100, 60));
        Child<QPushButton>(dialog, "cancel")->click();
    }
    EXPECT_TRUE(Ids().empty());

    auto editor = NewAccount();
    COutgoingMailAccountDialog dialog(*editor);
    ShowActive(dialog);
    Child<QLineEdit>(dialog, "hostName")->setText("smtp.example.test");
    editor->SetRule(1, JobDaemon::ThrottleRule(100, 60));
    editor->SetRule(2, JobDaemon::ThrottleRule(2000, 1440));

    // Despite its name, the helper runs its script on the existing database here. The trigger
    // aborts inserts into throttle_rules, so the save fails when it gets to the limits.
    testsupport::CreateDatabaseFromScript(
        "CREATE TRIGGER refuse BEFORE INSERT ON throttle_rules BEGIN SELECT RAISE(ABORT, "
        "'disk says no'); END;",
        jobs);
    ClickOk(dialog);
    EXPECT_TRUE(dialog.isVisible());
    // Exactly one box may have appeared, and its main instruction must carry SQLite's own message.
    // The dialog stays open with its contents for another try.
    ASSERT_EQ(MessageBoxRecorder::shown.size(), 1u);
    EXPECT_NE(MessageBoxRecorder::shown[0].mainInstruction.find("disk says no"), std::string::npos);
    EXPECT_TRUE(Child<QPushButton>(dialog, "ok")->isEnabled()) << "the user may retry";

    testsupport::CreateDatabaseFromScript("DROP TRIGGER refuse;", jobs);
    // The same dialog and editor save again once the trigger is gone. The first attempt must not
    // have left an account behind, or the daemon would now list two ids.
    ClickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(Ids(), std::vector<std::string>{editor->GetAccountId()}) << "one account, not two";
    EXPECT_EQ(throttle.GetRules(editor->GetAccountId()).size(), 2u);
}

TEST_F(OutgoingAccountDialogTest, AdvancedPagesShowStoredValuesAndRefuseTooManyConnections)
{
    struct Case {
        int stored;
        int shown;
    };
    // The slider's ends are choices like any other; 0 shows the senders' default, a time written
    // by hand beyond the ends shows at the nearer end.
    for (const Case c : {Case{10, 10}, Case{600, 600}, Case{11, 11}, Case{599, 599}, Case{0, 30},
                         Case{5, 10}, Case{900, 600}}) {
        auto editor = NewAccount();
        editor->SetHostName("smtp.example.test");
        editor->SetTimeout(c.stored);
        COutgoingMailAccountAdvancedDialog sheet(*editor);
        EXPECT_EQ(Child<QSlider>(sheet, "timeout")->value(), c.shown) << c.stored;
        // OK without touching the slider must not write the shown value back: a stored 5 is shown
        // as 10 but stays 5, and a stored 0 is shown as 30 but stays 0.
        Child<QPushButton>(sheet, "ok")->click();
        EXPECT_EQ(editor->GetConfig().GetTimeout(), c.stored) << "kept unless the slider moves";
    }

    auto editor = NewAccount();
    editor->SetHostName("smtp.example.test");
    // Rule 3 is set before rule 1, so finding rule 1 in the top row shows that the list goes by id
    // and not by the order of adding.
    editor->SetRule(3, JobDaemon::ThrottleRule(100, 60));
    editor->SetRule(1, JobDaemon::ThrottleRule(5, 1));
    COutgoingMailAccountAdvancedDialog sheet(*editor);
    ShowActive(sheet);
    auto* rules = Child<QTreeWidget>(sheet, "rules");
    ASSERT_EQ(rules->topLevelItemCount(), 2);
    EXPECT_EQ(rules->topLevelItem(0)->text(1), "minute") << "in ascending rule id";
    rules->setCurrentItem(rules->topLevelItem(0));
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // sendEvent delivers the key at once and doesn't take ownership of the event, so it can live
    // on the stack. The current item decides which rule goes, and the editor loses it before OK is
    // pressed.
    QApplication::sendEvent(rules, &del);
    EXPECT_EQ(editor->GetRules().size(), 1u);
    EXPECT_EQ(rules->topLevelItemCount(), 1);

    Child<QSlider>(sheet, "timeout")->setValue(120);
    EXPECT_EQ(editor->GetConfig().GetTimeout(), 120) << "a move writes at once";
    // 51 is the first value above the range and must keep the sheet open; 50, tried below, is the
    // upper end and must pass.
    Child<QLineEdit>(sheet, "maxConnections")->setText("51");
    Child<QPushButton>(sheet, "ok")->click();
    EXPECT_TRUE(sheet.isVisible());
    // The tip belongs to the page that holds the field and not to the sheet, so ClickOk wouldn't
    // find it.
    auto* page = dynamic_cast<CPropertyPageExt*>(sheet.findChild<QWidget*>("connectionPage"));
    ASSERT_NE(page->MessageTip(), nullptr);
    EXPECT_EQ(page->MessageTip()->Message(),
              "The number of connections must be a whole number from 1 to 50.");
    Child<QLineEdit>(sheet, "maxConnections")->setText("50");
    Child<QPushButton>(sheet, "ok")->click();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

} // namespace

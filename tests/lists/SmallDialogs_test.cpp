/*
 * Drives small option dialogs through their child controls, found by object name, and checks what
 * reaches the caller's data and when. Most dialogs are built on the caller's strings, interval or
 * rule, and the tests compare that data before and after OK, Cancel or a refusal. Where a call
 * opens a modal window and blocks, a zero-delay timer is queued first, so its callback runs inside
 * that window's event loop and presses the buttons. The help opener is global state, so the last
 * test clears it when done.
 */
#include "controls/AddressEdit.h"
#include "controls/AddressesDialog.h"
#include "controls/DialogHelp.h"
#include "controls/NameDetailsDialog.h"
#include "controls/WordsDialog.h"
#include "datalayer/CRuleInMem.h"
#include "gui/options/TextFieldDialogs.h"
#include "lists/ForwardOptionsDialog.h"
#include "lists/MessagePartDialog.h"
#include "lists/ReplaceMemberDialog.h"
#include "lists/ReplyThrottleDialog.h"
#include "lists/ReportOptionsDialogs.h"
#include "mime/Message.h"
#include "utility/runtime/MessageBox.h"

#include "../controls/HostileTexts.h"
#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <memory>

using DataLayer::CRuleInMem;

namespace {

// An interval in seconds as stored, the object name of the radio button it must select, and the
// interval after OK.
struct ThrottleCase {
    std::int64_t stored;
    const char* shown;
    std::int64_t afterOk;
};

TEST(ReplyThrottleDialog, ShowsTheNearestChoiceAndStoresItsInterval)
{
    // An interval that matches no button shows as daily, and OK then stores the daily value even
    // if nothing was touched: 7200 and 0 both become 86400. An exact match such as 3600 comes back
    // unchanged.
    const ThrottleCase cases[] = {{kReplyOnce, "once", kReplyOnce},
                                  {3600, "hourly", 3600},
                                  {7200, "daily", 86400},
                                  {0, "daily", 86400}};
    for (const ThrottleCase& c : cases) {
        // The dialog writes through a pointer, so it gets a local copy and the case keeps the
        // original value for the comparison before OK.
        std::int64_t interval = c.stored;
        CReplyThrottleDialog dialog(&interval);
        EXPECT_TRUE(Child<QRadioButton>(dialog, c.shown)->isChecked()) << c.stored;
        EXPECT_EQ(interval, c.stored) << "nothing stored before OK";
        Child<QPushButton>(dialog, "ok")->click();
        EXPECT_EQ(interval, c.afterOk) << c.stored;
    }
}

TEST(TextFieldDialogs, TextsChangeOnOkOnly)
{
    struct {
        std::string first = "Ann", middle, last = "Lee";
    } name;
    {
        // The block destroys the cancelled dialog before the name is checked and a second dialog
        // opens on the same strings.
        CNameDetailsDialog dialog(name.first, name.middle, name.last);
        Child<QLineEdit>(dialog, "middle")->setText("Marie");
        Child<QPushButton>(dialog, "cancel")->click();
    }
    EXPECT_EQ(name.middle, "");
    CNameDetailsDialog dialog(name.first, name.middle, name.last);
    Child<QLineEdit>(dialog, "middle")->setText("Marie");
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_EQ(name.middle, "Marie");
    EXPECT_EQ(name.last, "Lee");

    CEmailAddressDialog address("a@x");
    Child<QLineEdit>(address, "address")->setText(" B@x");
    Child<QPushButton>(address, "ok")->click();
    // This dialog keeps its own text and hands it out through Address. The leading blank survives,
    // unlike in the forward options, where " list@x " is stored as "list@x".
    EXPECT_EQ(address.Address(), " B@x");
}

TEST(ReplaceMemberDialog, EachButtonAnswersWithItsOwnId)
{
    const std::pair<const char*, int> cases[] = {
        {"yes", IDYES}, {"no", IDNO}, {"yesToAll", kYesToAll}, {"noToAll", kNoToAll}};
    for (const auto& [button, id] : cases) {
        // AskReplaceMember blocks until it is answered, so the click is queued beforehand and
        // finds the question as the active modal window.
        QTimer::singleShot(0, [button] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            EXPECT_EQ(Child<QLabel>(*modal, "newAddress")->text(), "b@x");
            Child<QPushButton>(*modal, button)->click();
        });
        EXPECT_EQ(AskReplaceMember("a@x", "Ann", "b@x", "Bo", nullptr), id) << button;
    }
    // Closing the window without pressing a button counts as Cancel, the one answer that has no
    // button in the table above.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(AskReplaceMember("a@x", "Ann", "b@x", "Bo", nullptr), IDCANCEL);
}

// The entries come from the imported file: they show as they read, within the screen, and the
// question answers.
TEST(ReplaceMemberDialog, TheEntriesShowAsTheyRead)
{
    // The hostile texts are built around this path. If showing them made anything open the
    // picture, Readers would no longer be 0.
    FifoWatch picture;
    for (const HostileText& hostile : HostileTexts(picture.Path())) {
        SCOPED_TRACE(hostile.name);
        // Capturing the loop variable by reference works because the callback runs before
        // AskReplaceMember returns, within the same pass.
        QTimer::singleShot(0, [&hostile] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            for (const char* name : {"existingName", "newAddress", "newName"}) {
                auto* label = Child<QLabel>(*modal, name);
                // A QLabel left on automatic format would render text that looks like markup, so
                // the format is checked as well as the text.
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
                EXPECT_EQ(label->text().toStdString(), hostile.shown) << name;
            }
            // Painting the window gives a picture named in a text its chance to load before
            // Readers is checked at the end.
            modal->grab();
            EXPECT_LE(modal->width(), modal->screen()->availableGeometry().width());
            Child<QPushButton>(*modal, "no")->click();
        });
        EXPECT_EQ(AskReplaceMember("a@x", hostile.text, hostile.text, hostile.text, nullptr), IDNO);
    }
    EXPECT_EQ(picture.Readers(), 0);
}

TEST(MessagePartDialog, AFooterWithLineBreaksComesBackUnchanged)
{
    CRuleInMem rule;
    // The empty line and the missing final line break are the parts a trip through a text box
    // could easily lose.
    const std::string footer = "first line\nsecond line\n\nlast";
    rule.GetFooterMessage().SetBody(footer, false);
    CFooterDialog dialog(rule.GetFooterMessage());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "html")->isChecked());
    // OK without an edit still writes the text back, so this checks the whole round trip and that
    // the body stays plain text.
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_EQ(rule.GetFooterMessage().GetMessage().GetBody(), footer);
    EXPECT_TRUE(rule.GetFooterMessage().GetMessage().IsPlainText());
}

// One override of the forward dialog: the box that enables the field, the text typed into it, and
// the message expected on OK.
struct ForwardCase {
    const char* name;
    const char* overrideBox;
    const char* field;
    const char* typed;
    const char* refusal; // "" when accepted
};

TEST(ForwardOptionsDialog, AnOverriddenFromOrToNeedsAnAddress)
{
    // Blanks alone count as empty for From, so three spaces are refused just like an empty To.
    // Subject has no such rule, and blanks around a real address are accepted.
    const ForwardCase cases[] = {
        {"From of blanks", "fromOverride", "from", "   ",
         "The From field cannot be empty. Please enter an email address."},
        {"To empty", "toOverride", "to", "",
         "The To field cannot be empty. Please enter an email address."},
        {"Subject may be empty", "subjectOverride", "subject", "", ""},
        {"From trimmed", "fromOverride", "from", " list@x ", ""},
    };
    for (const ForwardCase& c : cases) {
        CRuleInMem rule;
        CForwardOptionsDialog dialog(rule);
        // Keyboard focus needs an active window, and the test moves the focus to OK before
        // clicking, since click() does not move it by itself.
        ShowActive(dialog);
        auto* field = Child<QLineEdit>(dialog, c.field);
        EXPECT_FALSE(field->isEnabled()) << c.name;
        Child<QCheckBox>(dialog, c.overrideBox)->setChecked(true);
        EXPECT_TRUE(field->isEnabled()) << c.name;
        field->setText(c.typed);
        auto* ok = Child<QPushButton>(dialog, "ok");
        ok->setFocus();
        ok->click();
        const bool refused = *c.refusal != '\0';
        EXPECT_EQ(dialog.result() == QDialog::Accepted, !refused) << c.name;
        if (refused) {
            ASSERT_NE(dialog.MessageTip(), nullptr) << c.name;
            EXPECT_EQ(dialog.MessageTip()->Message(), c.refusal);
            // A refused OK leaves both flags at 0 in the rule although the box is ticked in the
            // dialog.
            EXPECT_EQ(rule.GetOverrideFrom() + rule.GetOverrideTo(), 0) << "nothing written";
        }
    }
    // The table checks acceptance; this part checks what an accepted dialog writes: the flags as 1
    // and the address without its blanks.
    CRuleInMem rule;
    CForwardOptionsDialog dialog(rule);
    Child<QCheckBox>(dialog, "fromOverride")->setChecked(true);
    Child<QLineEdit>(dialog, "from")->setText(" list@x ");
    Child<QCheckBox>(dialog, "strip")->setChecked(true);
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_EQ(rule.GetOverrideFrom(), 1);
    EXPECT_EQ(rule.GetFromOverrideText(), "list@x");
    EXPECT_EQ(rule.GetStripAttachments(), 1);
}

TEST(ForwardOptionsDialog, EditingTheHeaderTicksItsAddBox)
{
    CRuleInMem rule;
    CForwardOptionsDialog dialog(rule);
    EXPECT_FALSE(Child<QCheckBox>(dialog, "addHeader")->isChecked());
    // Queued before the link is activated, because the header's own dialog is modal and holds up
    // linkActivated until it closes.
    QTimer::singleShot(0, [] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        Child<QPlainTextEdit>(*modal, "text")->setPlainText("<b>News</b>");
        Child<QCheckBox>(*modal, "html")->setChecked(true);
        Child<QPushButton>(*modal, "ok")->click();
    });
    Child<QLabel>(dialog, "headerLink")->linkActivated("#");
    EXPECT_TRUE(Child<QCheckBox>(dialog, "addHeader")->isChecked());
    // The header is in the rule as soon as its own dialog is confirmed, while the forward dialog
    // is still open and its OK has not been pressed.
    EXPECT_EQ(rule.GetHeaderMessage().GetMessage().GetBody(), "<b>News</b>");
}

TEST(ForwardOptionsDialog, TheAddressLinesOfferEarlierAddresses)
{
    CRuleInMem rule;
    // Sets the text without ticking the override; the field must show the stored address all the
    // same.
    rule.SetFromOverrideText("list@x");
    CForwardOptionsDialog dialog(rule);
    for (const char* name : {"from", "replyTo", "to"}) {
        // Child finds the field as a plain QLineEdit, so the cast tells whether it is the address
        // kind. Subject, checked last, must not be.
        auto* box = dynamic_cast<CAddressEdit*>(Child<QLineEdit>(dialog, name));
        ASSERT_NE(box, nullptr) << name;
        EXPECT_NE(box->completer(), nullptr) << name;
    }
    EXPECT_EQ(Child<QLineEdit>(dialog, "from")->text(), "list@x");
    EXPECT_EQ(dynamic_cast<CAddressEdit*>(Child<QLineEdit>(dialog, "subject")), nullptr);
}

// The report options dialogs only pass their filters on; Help sets none.
struct IgnoredReportFilters : DataLayer::IActionReportFilters {
    void SetEmailFilter(const std::string&, bool) override {}
    void SetSourceFilter(const std::string&, bool) override {}
    void SetTypeFilter(const std::string&, bool) override {}
};

// Each Help button asks the shell's opener for its own dialog's topic; without an opener the
// buttons are disabled.
TEST(DialogHelp, EachHelpButtonAsksForItsDialogsTopic)
{
    // The makers capture these objects by reference, so they are declared ahead of the table and
    // outlive the dialogs made from them.
    std::vector<std::string> words;
    CRuleInMem rule;
    ReplaceMemberNames names{"a@x", "Ann", "b@x", "Bo"};
    IgnoredReportFilters report;
    // Makers rather than finished dialogs, because each dialog is made twice: once with no opener
    // set and once with the recording one, which is in place before the dialog is built.
    const std::pair<std::function<QDialog*()>, int> cases[] = {
        {[&] { return new CAddressesDialog(words); }, 152},
        {[&] { return new CSubjectWordsDialog(words, {}); }, 155},
        {[&] { return new CBodyWordsDialog(words, {}); }, 156},
        {[&] { return new CReplaceMemberDialog(names); }, 161},
        {[&] { return new CForwardOptionsDialog(rule); }, 164},
        {[&] { return new CMessageEventsReportDialog(report, true); }, 299},
        {[&] { return new COptInOutEventsReportDialog(report); }, 300},
    };
    std::vector<int> asked;
    for (const auto& [make, dialogId] : cases) {
        SetHelpOpener({});
        std::unique_ptr<QDialog> closed(make());
        EXPECT_FALSE(Child<QPushButton>(*closed, "help")->isEnabled()) << dialogId;

        SetHelpOpener([&](int context) { asked.push_back(context); });
        std::unique_ptr<QDialog> dialog(make());
        Child<QPushButton>(*dialog, "help")->click();
        // The opener receives the dialog's number added to 0x20000, so 152 arrives as 0x20098.
        // Comparing the whole vector also proves that one click asks once.
        EXPECT_EQ(asked, std::vector<int>{0x20000 + dialogId});
        EXPECT_EQ(dialog->result(), 0) << "Help confirms nothing";
        // Emptied so that the next dialog's request is again the single entry.
        asked.clear();
    }
    // The recording opener refers to the local vector, so it must not stay installed after the
    // test returns.
    SetHelpOpener({});
}

} // namespace

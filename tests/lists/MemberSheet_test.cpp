// The "Subscriber" sheet over a member of a real members.db3: values with markup characters and
// non-ASCII letters come back exactly, and another member's address keeps the sheet open with
// the reason at the e-mail field. Direction controls in a member's texts show by their code
// points and go back as they were unless the person edits them.
#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include "controls/MessageTip.h"
#include "editors/MembersEditor.h"
#include "lists/CEditMemberDialog.h"
#include "lists/MemberPages.h"
#include "memberdaemon/SqliteMemberMapper.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <functional>

namespace {

// The sheet of the list's first member: `work` acts on it, then OK closes it.
void EditFirstMember(MembersEditor& members, const std::function<void(CEditMemberDialog&)>& work)
{
    // The sheet works on the editor it is given, so the editor is declared first and destroyed
    // after the sheet.
    auto editor = members.CreateMemberEditor(0);
    CEditMemberDialog sheet(*editor, {}, nullptr);
    sheet.show();
    work(sheet);
    sheet.Button(kSheetOkId)->click();
    // A refused OK leaves the sheet visible, so this check fails for any caller whose edits were
    // not accepted. It is an EXPECT, so the caller still goes on to its own checks.
    EXPECT_FALSE(sheet.isVisible());
}

// One sheet stays open through a refused OK and an accepted one, so the second half also shows
// that a refusal neither loses what was typed nor blocks the next try.
TEST(MemberSheet, ValuesRoundTripExactlyAndADuplicateAddressIsRefusedAtTheEmailField)
{
    MemberDaemon::SqliteMemberMapper mapper(testsupport::DataFolder() / "members.db3", nullptr);
    MemberDaemon::MemberRecordCollection list("member-sheet", mapper);
    // The field is added only when it is missing, so the set-up holds whether or not the members
    // file already has it.
    if (!list.HasCustomField("Company"))
        list.AddCustomField("Company");
    // Quotes, an ampersand and angle brackets would be changed by any step that treats the text as
    // markup. The last two bytes are one letter, U+00E4, in UTF-8, so a wrong text encoding on the
    // way would show as well.
    const std::string marked = "\"Tom\" & <Jerry> \xC3\xA4";
    // Ann goes in first and is the member at index 0 in the checks below. Bob is there only so
    // that his address is taken.
    for (const char* email : {"ann@x.org", "bob@x.org"}) {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        member.SetFirstName("Ann");
        member.SetCustomField("Company", marked);
        member.SetNotes(marked + "\nline two");
        // The headers are stored with a bare line feed. The clipboard text is expected with CR LF
        // and the box with a line feed, so the two checks below differ on purpose.
        member.SetOptInHeaders("From: <ann@x.org>\nSubject: join & <go>");
        list.Insert(member);
    }
    // No follow-ups are set up, which is why the sheet must show its text for that case in the
    // choice of the next follow-up and keep the stop button disabled.
    FupDaemon::FollowUpInfoImpl followUps;
    MembersEditor members(true, followUps, list);
    auto editor = members.CreateMemberEditor(0);
    CEditMemberDialog sheet(*editor, {}, nullptr);
    sheet.show();

    auto* company = Child<QLineEdit>(sheet, "field:Company");
    // toStdString gives UTF-8, so the comparison is byte by byte with what was stored.
    EXPECT_EQ(company->text().toStdString(), marked);
    EXPECT_EQ(Child<QPlainTextEdit>(sheet, "notes")->toPlainText().toStdString(),
              marked + "\nline two");
    EXPECT_EQ(Child<QComboBox>(sheet, "nextFollowUp")->currentText(),
              CMemberGeneralPage::noFollowUpsText);
    EXPECT_FALSE(Child<QPushButton>(sheet, "stop")->isEnabled());
    auto* optIn = dynamic_cast<CMemberOptInInfoPage*>(Child<QWidget>(sheet, "memberOptInInfoPage"));
    ASSERT_NE(optIn, nullptr);
    EXPECT_EQ(optIn->ClipboardText(), "From: <ann@x.org>\r\nSubject: join & <go>");
    EXPECT_EQ(Child<QTextBrowser>(sheet, "optInHeaders")->toPlainText().toStdString(),
              "From: <ann@x.org>\nSubject: join & <go>");

    auto* email = Child<QLineEdit>(sheet, "email");
    email->setText("BOB@x.org");
    sheet.Button(kSheetOkId)->click();
    EXPECT_TRUE(sheet.isVisible());
    auto* general = dynamic_cast<CMemberGeneralPage*>(Child<QWidget>(sheet, "memberGeneralPage"));
    ASSERT_NE(general->MessageTip(), nullptr);
    EXPECT_EQ(general->MessageTip()->Message().toStdString(),
              "This email address already exists in this subscriber list.");
    // The first column of the row holds the address. It still reads as before, so the refused OK
    // wrote nothing through to the list.
    EXPECT_EQ(members.GetRowTexts(0)[0], "ann@x.org");

    email->setText(" ANN@x.org ");
    company->setText(QString::fromStdString(marked + "!"));
    sheet.Button(kSheetOkId)->click();
    EXPECT_FALSE(sheet.isVisible());
    // The record is fetched from the list again, so the checks see what OK stored and not what the
    // boxes show.
    auto saved = members.GetRecord(0);
    EXPECT_EQ(saved->GetEmail(), "ANN@x.org");
    EXPECT_EQ(saved->GetCustomField("Company"), marked + "!");
    // Notes and first name were not edited. They are checked because OK on the sheet could change
    // them along with the edited fields.
    EXPECT_EQ(saved->GetNotes(), marked + "\nline two");
    EXPECT_EQ(saved->GetFirstName(), "Ann");
}

TEST(MemberSheet, NameDetailsReplaceTheFullNameOnOkAndKeepWhatWasTypedElsewhere)
{
    MemberDaemon::SqliteMemberMapper mapper(testsupport::DataFolder() / "members.db3", nullptr);
    MemberDaemon::MemberRecordCollection list("member-names", mapper);
    MemberDaemon::MemberRecord member;
    member.SetEmail("ann@x.org");
    member.SetFirstName("Ann");
    member.SetLastName("Lee");
    list.Insert(member);
    FupDaemon::FollowUpInfoImpl followUps;
    MembersEditor members(true, followUps, list);
    auto editor = members.CreateMemberEditor(0);
    CEditMemberDialog sheet(*editor, {}, nullptr);
    sheet.show();
    auto* email = Child<QLineEdit>(sheet, "email");
    auto* fullName = Child<QLineEdit>(sheet, "fullName");
    // This address is typed before the details are opened and is not saved yet. It must survive
    // both openings of the details.
    email->setText("new@x.org");

    // Opens the name details from the sheet, types a middle name and presses the given button. The
    // details run as a modal dialog, so the click on "nameDetails" comes back only after they
    // close, and whatever acts on them must be queued beforehand.
    const auto editDetails = [&](const char* middle, const char* button) {
        // The timer fires in the event loop of the modal dialog. Started after the click, it would
        // come too late and the test would hang with the dialog open.
        QTimer::singleShot(0, [middle, button] {
            QWidget* details = QApplication::activeModalWidget();
            // ASSERT leaves only this lambda, not the test, but it does prevent the use of a null
            // dialog.
            ASSERT_NE(details, nullptr);
            EXPECT_EQ(Child<QLineEdit>(*details, "first")->text(), "Ann");
            Child<QLineEdit>(*details, "middle")->setText(middle);
            Child<QPushButton>(*details, button)->click();
        });
        Child<QPushButton>(sheet, "nameDetails")->click();
    };
    // Cancel throws the typed middle name away, so the full name stays made of the two stored
    // parts.
    editDetails("Marie", "cancel");
    EXPECT_EQ(fullName->text(), "Ann Lee");
    // The details are opened afresh. OK puts the middle name between the others: "Ann Lee" becomes
    // "Ann Marie Lee".
    editDetails("Marie", "ok");
    EXPECT_EQ(fullName->text(), "Ann Marie Lee");
    EXPECT_EQ(email->text(), "new@x.org");

    sheet.Button(kSheetOkId)->click();
    // Had the sheet refused, the record would still be the old one and the checks below would say
    // little, so the test stops here.
    ASSERT_FALSE(sheet.isVisible());
    auto saved = members.GetRecord(0);
    EXPECT_EQ(saved->GetFirstName(), "Ann");
    // The parts from the details are stored one by one; "Marie" does not become part of the first
    // or last name.
    EXPECT_EQ(saved->GetMiddleName(), "Marie");
    EXPECT_EQ(saved->GetLastName(), "Lee");
    EXPECT_EQ(saved->GetEmail(), "new@x.org");
}

// A member who named himself so that his name reads the other way round: the sheet and its
// Name Details show the controls by their code points and apply none. OK without an edit stores
// the member's bytes as they were; a box the person edits stores what they meant. Times never set
// read as the grid and the follow-up status say it.
TEST(MemberSheet, DirectionControlsShowByCodePointAndGoBackUnchangedUnlessEdited)
{
    MemberDaemon::SqliteMemberMapper mapper(testsupport::DataFolder() / "members.db3", nullptr);
    MemberDaemon::MemberRecordCollection list("member-direction", mapper);
    if (!list.HasCustomField("Company"))
        list.AddCustomField("Company");
    // These bytes are U+202E, the right-to-left override, in UTF-8. It is kept in a string of its
    // own: in one literal with "Acme", the letter A would be read as a further digit of the hex
    // escape.
    const std::string override = "\xE2\x80\xAE";
    // U+2067, which opens a right-to-left isolate, then the letter x, then U+2069, which closes
    // it.
    const std::string isolated = "\xE2\x81\xA7" "x\xE2\x81\xA9";
    MemberDaemon::MemberRecord member;
    member.SetEmail("eve@x.org");
    member.SetFirstName("live");
    member.SetLastName(override + "gpj.exe");
    member.SetNotes("see " + isolated);
    member.SetCustomField("Company", override + "Acme");
    // A time that was never set must read as a text of its own, which the check of "subscribedAt"
    // below expects.
    member.SetSubscribedAt(boost::posix_time::not_a_date_time);
    list.Insert(member);
    FupDaemon::FollowUpInfoImpl followUps;
    MembersEditor members(true, followUps, list);

    EditFirstMember(members, [](CEditMemberDialog& sheet) {
        // Each control is shown by the private-use character 0x100000 above it: U+202E becomes
        // U+10202E, and U+2067 below becomes U+102067. Such a character has no effect on
        // direction, so the letters stay in their stored order.
        EXPECT_EQ(Child<QLineEdit>(sheet, "fullName")->text(), "live \U0010202Egpj.exe");
        EXPECT_EQ(Child<QLineEdit>(sheet, "field:Company")->text(), "\U0010202EAcme");
        EXPECT_EQ(Child<QPlainTextEdit>(sheet, "notes")->toPlainText(),
                  "see \U00102067x\U00102069");
        EXPECT_EQ(Child<QLabel>(sheet, "sentAt")->text(), "(none)");
        EXPECT_EQ(Child<QLabel>(sheet, "subscribedAt")->text(), MembersEditor::noSubscriptionText);
        // Queued before the click that opens the modal details, whose event loop then runs it.
        QTimer::singleShot(0, [] {
            QWidget* details = QApplication::activeModalWidget();
            ASSERT_NE(details, nullptr);
            EXPECT_EQ(Child<QLineEdit>(*details, "last")->text(), "\U0010202Egpj.exe");
            // OK without an edit makes the sheet take the name parts back. The full name must then
            // read as it did, with the control neither lost nor applied.
            Child<QPushButton>(*details, "ok")->click();
        });
        Child<QPushButton>(sheet, "nameDetails")->click();
        EXPECT_EQ(Child<QLineEdit>(sheet, "fullName")->text(), "live \U0010202Egpj.exe");
    });
    auto saved = members.GetRecord(0);
    // The stored bytes hold the control itself again and not the character that showed it.
    EXPECT_EQ(saved->GetLastName(), override + "gpj.exe");
    EXPECT_EQ(saved->GetCustomField("Company"), override + "Acme");
    EXPECT_EQ(saved->GetNotes(), "see " + isolated);

    // Here the whole text of one box is replaced, and the new text contains the character that
    // shows a control. It must be stored as the control, while the other boxes keep their values.
    EditFirstMember(members, [](CEditMemberDialog& sheet) {
        Child<QLineEdit>(sheet, "field:Company")->setText("\U0010202EAcme Ltd");
    });
    saved = members.GetRecord(0);
    EXPECT_EQ(saved->GetCustomField("Company"), override + "Acme Ltd");
    EXPECT_EQ(saved->GetLastName(), override + "gpj.exe");
    EXPECT_EQ(saved->GetNotes(), "see " + isolated);
}

// A person edits, key by key, the sheet of a member whose texts hold direction controls; read
// back from the members file, each control they left alone is the character again, one whose name
// they deleted is gone, the name they typed is letters, and the boxes they never
// touched keep their bytes. A first OK refused for a taken address changes none of that.
TEST(MemberSheet, EditsKeepTheDirectionControlsThePersonLeftAlone)
{
    // The path is kept because the results are read through a second mapper opened on the same
    // file.
    const auto file = testsupport::DataFolder() / "members.db3";
    MemberDaemon::SqliteMemberMapper mapper(file, nullptr);
    MemberDaemon::MemberRecordCollection list("member-edits", mapper);
    for (const char* field : {"Company", "Code", "Title", "City"})
        if (!list.HasCustomField(field))
            list.AddCustomField(field);
    const std::string override = "\xE2\x80\xAE";
    const std::string isolate = "\xE2\x81\xA7";
    // U+202C, which ends an override, and below it U+200F, the right-to-left mark.
    const std::string pop = "\xE2\x80\xAC";
    const std::string rightToLeft = "\xE2\x80\x8F";
    // Hebrew letters after a right-to-left mark. No step of this test touches the box, so the
    // value must come back byte for byte after every OK.
    const std::string city = rightToLeft + "\xD7\xAA\xD7\x9C \xD7\x90\xD7\x91\xD7\x99\xD7\x91";
    MemberDaemon::MemberRecord member;
    member.SetEmail("eve@x.org");
    member.SetFirstName("live");
    member.SetLastName(override + "gpj.exe");
    member.SetNotes("see " + isolate + "x\xE2\x81\xA9");
    member.SetCustomField("Company", override + "Acme");
    // A control at each end: the first is deleted by key below, the last must stay.
    member.SetCustomField("Code", override + "abc" + pop);
    member.SetCustomField("Title", "Dr");
    member.SetCustomField("City", city);
    list.Insert(member);
    // The second member only holds the address on which the first OK is refused.
    MemberDaemon::MemberRecord other;
    other.SetEmail("bob@x.org");
    list.Insert(other);
    FupDaemon::FollowUpInfoImpl followUps;
    MembersEditor members(true, followUps, list);
    // Runs the edits, presses OK through EditFirstMember and commits, in this order, so that
    // `stored` afterwards finds the edits in the members file.
    const auto editSheet = [&](const std::function<void(CEditMemberDialog&)>& work) {
        EditFirstMember(members, work);
        MembersEditor::Progress silent;
        MembersEditor::ActionRecorder recorder;
        members.Commit(silent, recorder);
    };
    // Reads the member through a new mapper, so the answer comes from the file and not from the
    // list held in memory. When the address is not found it reports that and gives back a blank
    // record, so the checks that follow fail instead of using a null pointer.
    const auto stored = [&](const std::string& email) {
        MemberDaemon::SqliteMemberMapper reopened(file, nullptr);
        auto saved =
            MemberDaemon::MemberRecordCollection("member-edits", reopened).LoadByEmail(email);
        EXPECT_NE(saved, nullptr) << email;
        return saved ? *saved : MemberDaemon::MemberRecord();
    };
    // Moves the cursor by a key and types there. Unlike setText, this leaves the characters
    // already in the box in place, and that is what an edit by a person does.
    const auto typeAt = [](QWidget* box, Qt::Key place, const char* typed) {
        QTest::keyClick(box, place);
        QTest::keyClicks(box, typed);
    };

    editSheet([&](CEditMemberDialog& sheet) {
        typeAt(Child<QLineEdit>(sheet, "field:Company"), Qt::Key_End, " Ltd");
        // These are eight plain letters and signs that merely spell a control's name. They must be
        // stored as typed: "Dr <U+202E>".
        typeAt(Child<QLineEdit>(sheet, "field:Title"), Qt::Key_End, " <U+202E>");
        auto* code = Child<QLineEdit>(sheet, "field:Code");
        QTest::keyClick(code, Qt::Key_Home);
        // One Delete takes the whole shown control, though it is two UTF-16 units in the box. What
        // is left is "abc" and the shown U+202C.
        QTest::keyClick(code, Qt::Key_Delete);
        EXPECT_EQ(code->text(), "abc\U0010202C");
        auto* notes = Child<QPlainTextEdit>(sheet, "notes");
        // Goes to the end of all the notes, deletes the closing isolate there and types y after
        // the x. The opening isolate was not touched and must be stored as a control.
        QTest::keyClick(notes, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(notes, Qt::Key_Backspace);
        QTest::keyClicks(notes, "y");
        EXPECT_EQ(notes->toPlainText(), "see \U00102067xy");
        // The lambda takes its surroundings by reference. That holds because it runs during the
        // click below, before this scope ends.
        QTimer::singleShot(0, [&] {
            QWidget* details = QApplication::activeModalWidget();
            ASSERT_NE(details, nullptr);
            typeAt(Child<QLineEdit>(*details, "last"), Qt::Key_End, "s");
            Child<QPushButton>(*details, "ok")->click();
        });
        Child<QPushButton>(sheet, "nameDetails")->click();
        EXPECT_EQ(Child<QLineEdit>(sheet, "fullName")->text(), "live \U0010202Egpj.exes");

        // Selecting all first makes the typed address replace the old one instead of being added
        // to it.
        auto* email = Child<QLineEdit>(sheet, "email");
        email->selectAll();
        QTest::keyClicks(email, "bob@x.org");
        // This OK is refused because Bob has the address. The edits made so far must pass through
        // the refusal unchanged; EditFirstMember presses the second OK after the address is
        // corrected.
        sheet.Button(kSheetOkId)->click();
        EXPECT_TRUE(sheet.isVisible());
        email->selectAll();
        QTest::keyClicks(email, "eve@y.org");
    });
    MemberDaemon::MemberRecord saved = stored("eve@y.org");
    EXPECT_EQ(saved.GetCustomField("Company"), override + "Acme Ltd");
    EXPECT_EQ(saved.GetCustomField("Title"), "Dr <U+202E>");
    // The deleted override is gone for good, while the control at the other end is still the
    // character itself.
    EXPECT_EQ(saved.GetCustomField("Code"), "abc" + pop);
    EXPECT_EQ(saved.GetCustomField("City"), city);
    EXPECT_EQ(saved.GetNotes(), "see " + isolate + "xy");
    EXPECT_EQ(saved.GetFirstName(), "live");
    EXPECT_EQ(saved.GetLastName(), override + "gpj.exes");

    // The full name typed into splits into parts that keep their controls too.
    editSheet([&](CEditMemberDialog& sheet) {
        // The full name now has three words, so it splits anew: "live" is the first name, the word
        // with the override moves from last to middle name, and "Jr" becomes the last name.
        typeAt(Child<QLineEdit>(sheet, "fullName"), Qt::Key_End, " Jr");
    });
    saved = stored("eve@y.org");
    EXPECT_EQ(saved.GetFirstName(), "live");
    EXPECT_EQ(saved.GetMiddleName(), override + "gpj.exes");
    EXPECT_EQ(saved.GetLastName(), "Jr");
    // These values were edited under the earlier OK and are not touched now, so a second round
    // through the sheet must not change them.
    EXPECT_EQ(saved.GetCustomField("Company"), override + "Acme Ltd");
    EXPECT_EQ(saved.GetCustomField("City"), city);
    EXPECT_EQ(saved.GetNotes(), "see " + isolate + "xy");
}

// A person moves a line of the notes by the keys for cut and paste, and deletes, key by key, a name
// typed beside a control in a custom field: the members file keeps every control where it went, and
// the typed name's letters are gone without it.
TEST(MemberSheet, MovedControlsAreStoredAsControls)
{
    const auto file = testsupport::DataFolder() / "members.db3";
    MemberDaemon::SqliteMemberMapper mapper(file, nullptr);
    MemberDaemon::MemberRecordCollection list("member-moves", mapper);
    if (!list.HasCustomField("Company"))
        list.AddCustomField("Company");
    const std::string override = "\xE2\x80\xAE";
    MemberDaemon::MemberRecord member;
    member.SetEmail("eve@x.org");
    // The control stands in the first line, which is the one that is moved.
    member.SetNotes("first " + override + "line\nsecond line\nthird line");
    // Eight letters that spell the control's name stand right before the real control, so a mix-up
    // of the two would show in the result.
    member.SetCustomField("Company", "<U+202E>" + override + "Acme");
    list.Insert(member);
    FupDaemon::FollowUpInfoImpl followUps;
    MembersEditor members(true, followUps, list);
    EditFirstMember(members, [](CEditMemberDialog& sheet) {
        auto* notes = Child<QPlainTextEdit>(sheet, "notes");
        QTest::keyClick(notes, Qt::Key_Home, Qt::ControlModifier);
        // Shift and Down from the start select the first line together with its line break, so the
        // cut leaves "second line" at the top.
        QTest::keyClick(notes, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keySequence(notes, QKeySequence::Cut);
        QTest::keyClick(notes, Qt::Key_End, Qt::ControlModifier);
        // The last line has no line break of its own. Without this key the pasted line would run
        // on from "third line".
        QTest::keyClick(notes, Qt::Key_Return);
        QTest::keySequence(notes, QKeySequence::Paste);
        auto* company = Child<QLineEdit>(sheet, "field:Company");
        QTest::keyClick(company, Qt::Key_Home);
        // "<U+202E>" is eight characters long, so eight Deletes remove exactly the typed name. A
        // ninth would take the control.
        for (int letter = 0; letter < 8; ++letter)
            QTest::keyClick(company, Qt::Key_Delete);
    });
    MembersEditor::Progress silent;
    MembersEditor::ActionRecorder recorder;
    // The edits are committed before the file is opened again to be checked.
    members.Commit(silent, recorder);
    MemberDaemon::SqliteMemberMapper reopened(file, nullptr);
    auto saved = MemberDaemon::MemberRecordCollection("member-moves", reopened).LoadByEmail("eve@x.org");
    ASSERT_NE(saved, nullptr);
    // The line feed at the end came along with the cut line; the one before "first" is from the
    // Return key.
    EXPECT_EQ(saved->GetNotes(), "second line\nthird line\nfirst " + override + "line\n");
    EXPECT_EQ(saved->GetCustomField("Company"), override + "Acme");
}

} // namespace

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
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <functional>

namespace {

TEST(MemberSheet, ValuesRoundTripExactlyAndADuplicateAddressIsRefusedAtTheEmailField)
{
    MemberDaemon::SqliteMemberMapper mapper(testsupport::DataFolder() / "members.db3", nullptr);
    MemberDaemon::MemberRecordCollection list("member-sheet", mapper);
    if (!list.HasCustomField("Company"))
        list.AddCustomField("Company");
    const std::string marked = "\"Tom\" & <Jerry> \xC3\xA4";
    for (const char* email : {"ann@x.org", "bob@x.org"}) {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        member.SetFirstName("Ann");
        member.SetCustomField("Company", marked);
        member.SetNotes(marked + "\nline two");
        member.SetOptInHeaders("From: <ann@x.org>\nSubject: join & <go>");
        list.Insert(member);
    }
    FupDaemon::FollowUpInfoImpl followUps;
    MembersEditor members(true, followUps, list);
    auto editor = members.CreateMemberEditor(0);
    CEditMemberDialog sheet(*editor, {}, nullptr);
    sheet.show();

    auto* company = Child<QLineEdit>(sheet, "field:Company");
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
    EXPECT_EQ(members.GetRowTexts(0)[0], "ann@x.org");

    email->setText(" ANN@x.org ");
    company->setText(QString::fromStdString(marked + "!"));
    sheet.Button(kSheetOkId)->click();
    EXPECT_FALSE(sheet.isVisible());
    auto saved = members.GetRecord(0);
    EXPECT_EQ(saved->GetEmail(), "ANN@x.org");
    EXPECT_EQ(saved->GetCustomField("Company"), marked + "!");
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
    email->setText("new@x.org");

    const auto editDetails = [&](const char* middle, const char* button) {
        QTimer::singleShot(0, [middle, button] {
            QWidget* details = QApplication::activeModalWidget();
            ASSERT_NE(details, nullptr);
            EXPECT_EQ(Child<QLineEdit>(*details, "first")->text(), "Ann");
            Child<QLineEdit>(*details, "middle")->setText(middle);
            Child<QPushButton>(*details, button)->click();
        });
        Child<QPushButton>(sheet, "nameDetails")->click();
    };
    editDetails("Marie", "cancel");
    EXPECT_EQ(fullName->text(), "Ann Lee");
    editDetails("Marie", "ok");
    EXPECT_EQ(fullName->text(), "Ann Marie Lee");
    EXPECT_EQ(email->text(), "new@x.org");

    sheet.Button(kSheetOkId)->click();
    ASSERT_FALSE(sheet.isVisible());
    auto saved = members.GetRecord(0);
    EXPECT_EQ(saved->GetFirstName(), "Ann");
    EXPECT_EQ(saved->GetMiddleName(), "Marie");
    EXPECT_EQ(saved->GetLastName(), "Lee");
    EXPECT_EQ(saved->GetEmail(), "new@x.org");
}

// A member who named himself so that his name reads the other way round: the sheet and its
// Name Details show the controls by their code points and apply none. OK without an edit stores
// the member's bytes as they were; a box the person edits stores what they see. Times never set
// read as the grid and the follow-up status say it.
TEST(MemberSheet, DirectionControlsShowByCodePointAndGoBackUnchangedUnlessEdited)
{
    MemberDaemon::SqliteMemberMapper mapper(testsupport::DataFolder() / "members.db3", nullptr);
    MemberDaemon::MemberRecordCollection list("member-direction", mapper);
    if (!list.HasCustomField("Company"))
        list.AddCustomField("Company");
    const std::string override = "\xE2\x80\xAE";
    const std::string isolated = "\xE2\x81\xA7" "x\xE2\x81\xA9";
    MemberDaemon::MemberRecord member;
    member.SetEmail("eve@x.org");
    member.SetFirstName("live");
    member.SetLastName(override + "gpj.exe");
    member.SetNotes("see " + isolated);
    member.SetCustomField("Company", override + "Acme");
    member.SetSubscribedAt(boost::posix_time::not_a_date_time);
    list.Insert(member);
    FupDaemon::FollowUpInfoImpl followUps;
    MembersEditor members(true, followUps, list);

    const auto openSheet = [&](const std::function<void(CEditMemberDialog&)>& work) {
        auto editor = members.CreateMemberEditor(0);
        CEditMemberDialog sheet(*editor, {}, nullptr);
        sheet.show();
        work(sheet);
        sheet.Button(kSheetOkId)->click();
        EXPECT_FALSE(sheet.isVisible());
    };
    openSheet([](CEditMemberDialog& sheet) {
        EXPECT_EQ(Child<QLineEdit>(sheet, "fullName")->text(), "live <U+202E>gpj.exe");
        EXPECT_EQ(Child<QLineEdit>(sheet, "field:Company")->text(), "<U+202E>Acme");
        EXPECT_EQ(Child<QPlainTextEdit>(sheet, "notes")->toPlainText(), "see <U+2067>x<U+2069>");
        EXPECT_EQ(Child<QLabel>(sheet, "sentAt")->text(), "(none)");
        EXPECT_EQ(Child<QLabel>(sheet, "subscribedAt")->text(), MembersEditor::noSubscriptionText);
        QTimer::singleShot(0, [] {
            QWidget* details = QApplication::activeModalWidget();
            ASSERT_NE(details, nullptr);
            EXPECT_EQ(Child<QLineEdit>(*details, "last")->text(), "<U+202E>gpj.exe");
            Child<QPushButton>(*details, "ok")->click();
        });
        Child<QPushButton>(sheet, "nameDetails")->click();
        EXPECT_EQ(Child<QLineEdit>(sheet, "fullName")->text(), "live <U+202E>gpj.exe");
    });
    auto saved = members.GetRecord(0);
    EXPECT_EQ(saved->GetLastName(), override + "gpj.exe");
    EXPECT_EQ(saved->GetCustomField("Company"), override + "Acme");
    EXPECT_EQ(saved->GetNotes(), "see " + isolated);

    openSheet([](CEditMemberDialog& sheet) {
        Child<QLineEdit>(sheet, "field:Company")->setText("<U+202E>Acme Ltd");
    });
    saved = members.GetRecord(0);
    EXPECT_EQ(saved->GetCustomField("Company"), "<U+202E>Acme Ltd");
    EXPECT_EQ(saved->GetLastName(), override + "gpj.exe");
    EXPECT_EQ(saved->GetNotes(), "see " + isolated);
}

} // namespace

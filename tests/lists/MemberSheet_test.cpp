// The "Subscriber" sheet over a member of a real members.db3: values with markup characters and
// non-ASCII letters come back exactly, and another member's address keeps the sheet open with
// the reason at the e-mail field.
#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include "controls/MessageTip.h"
#include "editors/MembersEditor.h"
#include "lists/CEditMemberDialog.h"
#include "lists/MemberPages.h"
#include "memberdaemon/SqliteMemberMapper.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>

#include <gtest/gtest.h>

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

} // namespace

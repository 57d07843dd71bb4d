// The list's sheet: its pages per kind of list, and OK and Cancel over a real LISTS.CST.
#include "ListSheetFixture.h"

#include "support/LogCapture.h"
#include "utility/runtime/MessageBox.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

using namespace DataLayer;

namespace {

// Checks the property sheet of a list: which pages it shows, how it sizes itself, and what OK,
// Cancel and Enter do to the stored list. The tests build a sheet with MakeSheet, whose second
// argument marks the list as new, and work its real buttons and boxes. Pages that store something
// add their title to log_, so its content shows both which pages were written and in what order.
// An empty log_ after OK means that validation stopped the sheet before anything was stored.
std::string Captions(const CListPropertySheet& sheet)
{
    std::string captions;
    for (int index = 0; index < sheet.PageCount(); ++index)
        captions += (index ? "|" : "") + sheet.Page(index)->windowTitle().toStdString();
    return captions;
}

TEST_F(ListSheetTest, PagesFollowTheKindOfListAndTheAutoresponderMembersSetting)
{
    // These three pages end the row for both kinds of list; only the pages before them differ.
    const std::string tail = "Mail Settings|Custom Fields|Reports";
    const struct {
        int kind;
        int autoresponderMembers;
        std::string captions;
        bool fieldsButton;
    } cases[] = {
        {kindMailingList, 0,
         "General|Subscribers|Follow-Up Messages|Subscribe|Unsubscribe|" + tail, true},
        {kindMailingList, 1,
         "General|Subscribers|Follow-Up Messages|Subscribe|Unsubscribe|" + tail, true},
        {kindAutoresponder, 0, "General|Reply|" + tail, false},
        {kindAutoresponder, 1, "General|Subscribers|Reply|" + tail, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.captions);
        // Set before the sheet is made, as the sheet's pages depend on it. Only the autoresponder
        // cases change with it: a mailing list has "Subscribers" either way.
        SetSettingInt(c.autoresponderMembers, Settings::Execution::AutoresponderMembers);
        auto sheet = MakeSheet(AddList("list", c.kind), false);
        EXPECT_EQ(sheet->windowTitle(), c.kind ? "Autoresponder" : "Mailing List");
        EXPECT_EQ(Captions(*sheet), c.captions);
        auto* button = sheet->findChild<QPushButton*>("manageSubscriberFields");
        // Where the button does not belong it must not exist at all; a hidden one would still be
        // found.
        EXPECT_EQ(button != nullptr, c.fieldsButton);
    }
    // The setting outlives this test, so it goes back to 0 for those that follow.
    SetSettingInt(0, Settings::Execution::AutoresponderMembers);
}

// Narrow pages ("Custom Fie...") must not cut the titles short: the sheet opens wide enough for
// the whole tab row, unless it was given a size of its own before it opened.
TEST_F(ListSheetTest, TheFirstOpenShowsEveryTabTitleWhole)
{
    for (const int kind : {kindMailingList, kindAutoresponder}) {
        SCOPED_TRACE(kind);
        auto sheet = MakeSheet(AddList("list", kind), false);
        auto* bar = sheet->findChild<QTabBar*>();
        ASSERT_NE(bar, nullptr);
        for (int tab = 0; tab < bar->count(); ++tab) {
            SCOPED_TRACE(bar->tabText(tab).toStdString());
            const QRect shown = bar->tabRect(tab);
            EXPECT_GE(shown.width(), bar->fontMetrics().horizontalAdvance(bar->tabText(tab)));
            // A tab bar that is too narrow scrolls, and a tab can then have its full width and
            // still lie outside the bar, so width alone is not enough.
            EXPECT_TRUE(bar->rect().contains(shown)) << "scrolled out of sight";
        }
    }
    // Narrower than the tab row, wide enough for the row of buttons (Manage Subscriber Fields, OK,
    // Cancel and Help).
    const int givenWidth = 480;
    auto sized = MakeSheet(AddList("sized", kindMailingList), false, QSize(givenWidth, 400));
    // Guards the premise: if the tab row fitted into 480 pixels, keeping that width would prove
    // nothing.
    ASSERT_GT(sized->findChild<QTabBar*>()->sizeHint().width(), givenWidth);
    EXPECT_EQ(sized->width(), givenWidth) << "a size given before the first show wins";
}

// A new list has nothing stored yet, so OK writes seven of its eight pages; "Follow-Up Messages"
// is left out because nobody touched it.
TEST_F(ListSheetTest, OkOnANewListStoresEveryPageInPageOrderButUntouchedFollowUps)
{
    auto sheet = MakeSheet(AddList("", kindMailingList), true);
    Child<QLineEdit>(*sheet, "name")->setText("News");
    Child<QPushButton>(*sheet, "ok")->click();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(log_, (std::vector<std::string>{"General", "Subscribers", "Subscribe", "Unsubscribe",
                                              "Mail Settings", "Custom Fields", "Reports"}));
    EXPECT_EQ(sheet->List().GetName(), "News");
    // The last page to be stored noted the text of the progress window during its commit, so the
    // window was still up at the end of the run.
    EXPECT_EQ(recorders_.back()->progressWhileCommitting, "Applying changes");
    EXPECT_FALSE(IsWaitProgressShown());
}

TEST_F(ListSheetTest, OkOnAnUnchangedListRewritesGeneralAndMailOnlyAndCancelWritesNothing)
{
    const CMailingList list = AddList("Weekly", kindMailingList);
    auto confirmed = MakeSheet(list, false);
    Child<QPushButton>(*confirmed, "ok")->click();
    EXPECT_EQ(confirmed->result(), QDialog::Accepted);
    EXPECT_EQ(log_, (std::vector<std::string>{"General", "Mail Settings"}));

    // Both sheets write to the same log, so the entries of the first must go before the second is
    // judged.
    log_.clear();
    const std::string before = testsupport::ReadFileBytes(file_);
    // Opened as new, which makes pages count as modified without an edit; Cancel must drop that as
    // well as the typed name.
    auto cancelled = MakeSheet(list, true);
    Child<QLineEdit>(*cancelled, "name")->setText("Monthly");
    Child<QPushButton>(*cancelled, "cancel")->click();
    EXPECT_EQ(cancelled->result(), QDialog::Rejected);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(testsupport::ReadFileBytes(file_), before);
}

TEST_F(ListSheetTest, OkWithAnEmptyNameShowsTheGeneralPageWithTheReason)
{
    auto sheet = MakeSheet(AddList("Weekly", kindMailingList), false);
    // Two blanks count as an empty name.
    Child<QLineEdit>(*sheet, "name")->setText("  ");
    // Starts from the last page, so that ending on page 0 proves the sheet switched to the page at
    // fault.
    sheet->SetActivePage(sheet->PageCount() - 1);
    Child<QPushButton>(*sheet, "ok")->click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->ActivePageIndex(), 0);
    auto* general = static_cast<CPropertyPageExt*>(sheet->Page(0));
    // Asserted rather than expected, because the next line follows the pointer.
    ASSERT_NE(general->MessageTip(), nullptr);
    EXPECT_EQ(general->MessageTip()->Message().toStdString(), ListGeneralEditor::nameMissingText);
    EXPECT_TRUE(log_.empty());
}

TEST_F(ListSheetTest, AnInvalidPageWithoutAReasonKeepsTheSheetOpenAndIsLogged)
{
    auto sheet = MakeSheet(AddList("Weekly", kindMailingList), false);
    // "Custom Fields" is the last page but one. The title is asserted next, so a change in the
    // page order stops the test here rather than marking another page invalid.
    RecordingPage* customFields = recorders_[recorders_.size() - 2];
    ASSERT_EQ(customFields->windowTitle(), "Custom Fields");
    customFields->valid = false;
    testsupport::LogCapture capture;
    Child<QPushButton>(*sheet, "ok")->click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->Page(sheet->ActivePageIndex()), customFields);
    EXPECT_EQ(capture.Containing("\"Custom Fields\" page").size(), 1u);
    // "General" and "Mail Settings" come before this page and are stored on every OK, so an empty
    // log shows that all pages are validated before the first one is written.
    EXPECT_TRUE(log_.empty());
}

// The same key has two meanings: the multi-line box keeps Enter for itself, while the one-line
// name passes it on to the sheet as OK.
TEST_F(ListSheetTest, EnterStartsANewLineInTheDescriptionAndConfirmsFromTheName)
{
    auto sheet = MakeSheet(AddList("Weekly", kindMailingList), false);
    auto* description = Child<QPlainTextEdit>(*sheet, "description");
    description->setFocus();
    PressEnter(description);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(description->toPlainText(), "\n");
    PressEnter(Child<QLineEdit>(*sheet, "name"));
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(sheet->List().GetField(ListColumn::description), "\n");
}

// The list's name and description show a direction character by its name rather than let it turn
// the text around ("evil" read as "live"), and keep it as the character; undo takes back a paste
// that carries one whole.
TEST_F(ListSheetTest, TheNameAndDescriptionShowDirectionCharactersByName)
{
    // E2 80 AE is U+202E, the right-to-left override; E2 81 A7 below is U+2067, the right-to-left
    // isolate.
    const std::string reversed = "\xE2\x80\xAE"
                                 "live";
    const std::string isolate = "\xE2\x81\xA7";
    DataLayer::CMailingList list = AddList(reversed, kindMailingList);
    list.SetField(ListColumn::description, reversed);
    auto sheet = MakeSheet(list, false);
    auto* name = Child<QLineEdit>(*sheet, "name");
    auto* description = Child<QPlainTextEdit>(*sheet, "description");
    // On screen the character is swapped for a private-use one 0x100000 higher, so U+202E becomes
    // U+10202E. \U takes exactly eight digits, so "live" after it is plain text.
    const std::string shown = QString::fromUcs4(U"\U0010202Elive").toStdString();
    EXPECT_EQ(name->text().toStdString(), shown);
    EXPECT_EQ(description->toPlainText().toStdString(), shown);

    QApplication::clipboard()->setText(QString::fromStdString(isolate + "d"));
    for (QWidget* box : std::initializer_list<QWidget*>{name, description}) {
        box->setFocus();
        // The caret goes to the end first, so the paste is appended in both boxes and the expected
        // text is the old one plus the pasted one.
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keySequence(box, QKeySequence::Paste);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(name->text().toStdString(), shown + QString::fromUcs4(U"\U00102067d").toStdString());
    // A single undo must remove the isolate and the "d" together, though the character was swapped
    // on its way in.
    QTest::keySequence(name, QKeySequence::Undo);
    EXPECT_EQ(name->text().toStdString(), shown) << "undo takes the paste back";
    Child<QPushButton>(*sheet, "ok")->click();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(sheet->List().GetName(), reversed);
    EXPECT_EQ(sheet->List().GetField(ListColumn::description), reversed + isolate + "d");
}

// The hook is a plain function and cannot capture anything, so the answer it gives and the count
// it keeps live outside the test.
int boxAnswer = IDYES;
int boxesShown = 0;
int AnswerBox(MessageBoxRequest&)
{
    ++boxesShown;
    return boxAnswer;
}

// A page that needs the Mail page stored first (a test send) asks to store it.
TEST_F(ListSheetTest, AskToSaveMailPageStoresOnlyAValidMailPageTheUserAgreesTo)
{
    SetMessageBoxHook(&AnswerBox);
    // The question comes up only if the page is modified. "No" and an invalid page end alike: the
    // result is false, nothing is stored and the Mail page is brought to the front. An unmodified
    // page gives true at once, whatever the answer would have been.
    const struct {
        bool newList; // the Mail page starts modified
        bool valid;
        int answer;
        bool result;
        bool stored;
        bool mailShown;
    } cases[] = {
        {true, true, IDYES, true, true, false},
        {true, true, IDNO, false, false, true},
        {true, false, IDYES, false, false, true},
        {false, true, IDNO, true, false, false}, // nothing to store: no question
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.newList << c.valid << c.answer);
        auto sheet = MakeSheet(AddList("Weekly", kindMailingList), c.newList);
        RecordingPage* mail = static_cast<RecordingPage*>(sheet->FindMailPage());
        mail->valid = c.valid;
        boxAnswer = c.answer;
        boxesShown = 0;
        EXPECT_EQ(sheet->AskToSaveMailPage("Save the mail settings?", ""), c.result);
        QApplication::processEvents();
        // An invalid page still leads to the question, so the count depends on newList alone.
        EXPECT_EQ(boxesShown, c.newList ? 1 : 0);
        EXPECT_EQ(log_ == std::vector<std::string>{"Mail Settings"}, c.stored);
        EXPECT_EQ(sheet->Page(sheet->ActivePageIndex()) == mail, c.mailShown);
        // Drops the pointers to this sheet's pages before the sheet goes away at the end of the
        // pass.
        recorders_.clear();
    }
    SetMessageBoxHook(nullptr);
}

} // namespace

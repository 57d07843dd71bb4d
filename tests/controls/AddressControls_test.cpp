// The address boxes' shared history and the plain-text message box: what is remembered, in which
// order, what survives a restart, and what typing and pasting put into a message.
#include "controls/AddressEdit.h"
#include "controls/MessageEdit.h"
#include "controls/PlainText.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/text/MarkStandIns.h"
#include "utility/settings/Settings.h"

#include "QtTestApplication.h"
#include "WidgetTesting.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QCompleter>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using History = std::vector<std::string>;

class AddressHistoryTest : public testing::Test {
protected:
    void SetUp() override { CAddressEdit::ClearHistory(); }
    void TearDown() override
    {
        CAddressEdit::ClearHistory();
        SetSettingInt(50, Settings::AutoComplete::MaxAddressCount);
    }

    // Types the text into a box, moves the focus away, and has the box's window use it.
    static void TypeAndUse(CAddressEdit& edit, const QString& text)
    {
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(&edit, &in);
        edit.setText(text);
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(&edit, &out);
        edit.Remember();
    }

    // A default button in the dialog, counting in `runs` the times it runs.
    static void AddDefaultButton(QDialog& dialog, int& runs)
    {
        auto* ok = new QPushButton("OK", &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, [&runs] { ++runs; });
    }

    // Shows the dialog and types into the box with the keyboard; the list of earlier addresses.
    static QAbstractItemView* TypeInShownDialog(QDialog& dialog, CAddressEdit& edit,
                                                const char* typed)
    {
        ShowActive(dialog);
        edit.setFocus();
        QTest::keyClicks(&edit, typed);
        return edit.completer()->popup();
    }
};

TEST_F(AddressHistoryTest, NewAddressesGoFirstCaseCountsAndTheOldestGoesAtTheLimit)
{
    SetSettingInt(3, Settings::AutoComplete::MaxAddressCount);
    CAddressEdit edit;
    edit.Init();
    TypeAndUse(edit, "a@x");
    TypeAndUse(edit, "  b@x ");
    TypeAndUse(edit, "   ");
    TypeAndUse(edit, "A@x");
    EXPECT_EQ(CAddressEdit::GetHistory(), (History{"A@x", "b@x", "a@x"}));
    TypeAndUse(edit, "b@x");
    EXPECT_EQ(CAddressEdit::GetHistory(), (History{"A@x", "b@x", "a@x"})) << "kept its place";
    TypeAndUse(edit, "c@x");
    EXPECT_EQ(CAddressEdit::GetHistory(), (History{"c@x", "A@x", "b@x"}));

    // A second box offers the same history, matching anywhere without case.
    CAddressEdit other;
    other.Init();
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&other, &in);
    QCompleter* completer = other.completer();
    ASSERT_NE(completer, nullptr);
    completer->setCompletionPrefix("B@");
    EXPECT_EQ(completer->completionCount(), 1);
    EXPECT_EQ(completer->currentCompletion(), "b@x");
    other.SetAddressText("d@x");
    EXPECT_FALSE(completer->popup()->isVisible()) << "a text set by the program opens no list";
}

TEST_F(AddressHistoryTest, SavedHistoryLoadsBackAndBlankKeysAreSkipped)
{
    for (const char* address : {"old@x", "mid@x", "new@x"})
        CAddressEdit::AddToHistory(address);
    CAddressEdit::SaveHistory();
    CAddressEdit::ClearHistory();
    WriteIniString("  ", "AutoComplete", "Address1");
    WriteIniInt(5, "AutoComplete", "AddressCount");
    CAddressEdit::LoadHistory();
    EXPECT_EQ(CAddressEdit::GetHistory(), (History{"new@x", "old@x"}));
}

// Enter while the list of earlier addresses shows: with an address chosen in it, the box takes
// it; with none chosen (the typed address is itself one of those offered, as when a person sends
// a test to the address they send from), Enter is the dialog's, whose default button runs.
TEST_F(AddressHistoryTest, EnterInTheListTakesTheChosenAddressElseGoesToTheDialog)
{
    CAddressEdit::AddToHistory("ann@example.test");
    struct Case {
        const char* name;
        const char* typed;
        bool choose; // Down into the list before Enter
        const char* text;
        int defaultRuns;
    };
    for (const Case& c : {Case{"an address chosen", "ann", true, "ann@example.test", 0},
                          Case{"none chosen", "ann@example.test", false, "ann@example.test", 1}}) {
        SCOPED_TRACE(c.name);
        QDialog dialog;
        auto* edit = new CAddressEdit(&dialog);
        edit->Init();
        int runs = 0;
        AddDefaultButton(dialog, runs);
        QAbstractItemView* list = TypeInShownDialog(dialog, *edit, c.typed);
        ASSERT_TRUE(list->isVisible()) << "the earlier address is offered";
        if (c.choose)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(edit->text().toStdString(), c.text);
        EXPECT_EQ(runs, c.defaultRuns);
    }
}

// An earlier address with a direction character in it, taken from the list, shows the character
// by name as the box shows a stored one, and the box gives it back as the character: the history
// keeps the one address.
TEST_F(AddressHistoryTest, AnAddressTakenFromTheListShowsItsDirectionCharacterByName)
{
    const std::string turned = "\xE2\x80\xAE" "ann@example.test"; // a right-to-left override
    CAddressEdit::AddToHistory(turned);
    QDialog dialog;
    auto* edit = new CAddressEdit(&dialog);
    edit->Init();
    ShowStoredText(*edit, {});
    QAbstractItemView* list = TypeInShownDialog(dialog, *edit, "ann");
    ASSERT_TRUE(list->isVisible()) << "the earlier address is offered";
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(edit->text().contains(QChar(0x202E))) << "the override acts in the box";
    const char32_t standIn = MarkStandIn(U'\u202E');
    EXPECT_TRUE(edit->text().contains(QString::fromUcs4(&standIn, 1)));
    EXPECT_EQ(EditedText(*edit), turned);
    edit->Remember();
    EXPECT_EQ(CAddressEdit::GetHistory(), History{turned});
}

// The keyboard goes to another field while the list shows (an Alt+letter of that field's label):
// the list closes and the next keys go to the field, also those that the display still hands to
// the closed list's window (it held the keyboard there until the program's release reached the
// display), Enter among them, which runs the dialog's default button. The fragment typed is no
// address used, and is not offered again.
TEST_F(AddressHistoryTest, TheListClosesAndKeysGoOnWhenTheKeyboardGoesToAnotherField)
{
    CAddressEdit::AddToHistory("ann@example.test");
    for (const bool toClosedList : {false, true}) {
        SCOPED_TRACE(toClosedList ? "keys given to the closed list" : "keys given as routed now");
        QDialog dialog;
        auto* edit = new CAddressEdit(&dialog);
        edit->Init();
        auto* subject = new QLineEdit(&dialog);
        int runs = 0;
        AddDefaultButton(dialog, runs);
        QAbstractItemView* list = TypeInShownDialog(dialog, *edit, "ann");
        ASSERT_TRUE(list->isVisible()) << "the earlier address is offered";
        subject->setFocus(Qt::ShortcutFocusReason);
        EXPECT_FALSE(list->isVisible());
        // Where the application sends keys: into an open list, which hands them to its box, else
        // to the field with the keyboard.
        QWidget* popup = QApplication::activePopupWidget();
        QWidget* keys = toClosedList ? list : popup ? popup : QApplication::focusWidget();
        QTest::keyClicks(keys, "Spring");
        QTest::keyClick(keys, Qt::Key_Return);
        EXPECT_EQ(subject->text().toStdString(), "Spring");
        EXPECT_EQ(edit->text().toStdString(), "ann");
        EXPECT_EQ(runs, 1);
    }
    EXPECT_EQ(CAddressEdit::GetHistory(), History{"ann@example.test"});
}

void Press(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&widget, &press);
}

TEST(MessageEdit, TabTypesATabAndPasteTakesOnlyPlainText)
{
    CMessageEdit edit;
    edit.setPlainText("ab");
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(1);
    edit.setTextCursor(cursor);
    Press(edit, Qt::Key_Tab);
    EXPECT_EQ(edit.toPlainText(), "a\tb");

    auto* mime = new QMimeData;
    mime->setHtml("<b>bold</b> <img src=\"x.png\">");
    mime->setText("bold");
    QApplication::clipboard()->setMimeData(mime);
    Press(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.toPlainText(), "a\tboldb");

    std::unique_ptr<QMenu> menu(edit.CreateContextMenu());
    auto action = [&menu](const char* name) { return menu->findChild<QAction*>(name); };
    ASSERT_NE(action("delete"), nullptr);
    EXPECT_FALSE(action("cut")->isEnabled()) << "nothing is selected";
    EXPECT_TRUE(action("paste")->isEnabled());
    EXPECT_TRUE(action("undo")->isEnabled());
    edit.selectAll();
    menu.reset(edit.CreateContextMenu());
    action("delete")->trigger();
    EXPECT_EQ(edit.toPlainText(), "");
}

} // namespace

/*
 * Drives the list dialogs through the object names of their child widgets and checks what reaches
 * the caller. Where a function opens a modal dialog and blocks, WhenModal has to be called first,
 * so that its action runs inside the dialog's event loop; the other dialogs are built on the stack
 * and driven by direct clicks and key presses. In the address and word dialogs, edits stay inside
 * until OK accepts them, and only then are the caller's list and flags written.
 */
#include "controls/AddressesDialog.h"
#include "controls/ReportCtrl.h"
#include "controls/StringListDialog.h"
#include "controls/WordsDialog.h"

#include "QtTestApplication.h"
#include "WidgetTesting.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace {

// Runs `act` on the modal dialog once it shows.
void WhenModal(std::function<void(QWidget&)> act)
{
    // The function is copied into the timer's lambda because the parameter is gone by the time it
    // fires. The action must close the dialog, or the blocking call never returns.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(*modal);
    });
}

const std::vector<std::string> kFruit = {"pear", "apple", "fig"};

struct BrowseCase {
    const char* name;
    bool sort;
    // This row counts in the order shown, while the expected value is an index into kFruit.
    // Sorted, the list reads apple, fig, pear: row 0 is index 1, and row 2 is index 0.
    int displayRow;
    int expected;
};

TEST(StringListDialog, ReturnsTheCallersIndexWhateverTheOrder)
{
    const BrowseCase cases[] = {
        {"sorted: apple shows first", true, 0, 1},
        {"sorted: pear shows last", true, 2, 0},
        {"unsorted", false, 2, 2},
    };
    for (const BrowseCase& c : cases) {
        WhenModal([&c](QWidget& dialog) {
            Child<CListCtrlEx>(dialog, "list")->SelectRow(c.displayRow);
            Child<QPushButton>(dialog, "ok")->click();
        });
        // A value that is neither an index nor the -1 passed for no preselection, so a call that
        // forgot to write its result would show.
        int chosen = -2;
        EXPECT_TRUE(ShowStringListDialog(nullptr, "Browse", kFruit, c.sort, -1, chosen)) << c.name;
        EXPECT_EQ(chosen, c.expected) << c.name;
    }
}

TEST(StringListDialog, OkNeedsOneSelectedTextAndCancelHandsNothingBack)
{
    CStringListDialog none(nullptr, kFruit, "Browse", true, -1);
    EXPECT_FALSE(Child<QPushButton>(none, "ok")->isEnabled());
    // The preselection is the caller's index too: 2 means "fig", although the sorted list shows it
    // in row 1.
    CStringListDialog preselected(nullptr, kFruit, "Browse", true, 2);
    EXPECT_TRUE(Child<QPushButton>(preselected, "ok")->isEnabled());

    WhenModal([](QWidget& dialog) { Child<QPushButton>(dialog, "cancel")->click(); });
    // Filled beforehand, because cancelling must empty the text and not merely leave it alone.
    std::string text = "left over";
    EXPECT_FALSE(ChooseStringFromList(nullptr, "Browse", kFruit, true, 2, text));
    EXPECT_EQ(text, "");

    WhenModal([](QWidget& dialog) { Child<QPushButton>(dialog, "ok")->click(); });
    EXPECT_TRUE(ChooseStringFromList(nullptr, "Browse", kFruit, true, 2, text));
    EXPECT_EQ(text, "fig");
}

class AddressesDialogTest : public testing::Test {
protected:
    AddressFlags Flags()
    {
        // Each flag is a getter and a setter. The setters write to fields of their own, so a test
        // sees what was handed back without changing what the dialog reads. The lambdas hold the
        // fixture, which outlives the dialogs.
        return {[this] { return regex; }, [this](bool on) { handedRegex = on; },
                [] { return true; }, [this](bool on) { handedSecond = on; }};
    }
    std::vector<std::string> addresses = {"a@x", "b@x"};
    bool regex = false;
    // -1 means that the setter was never called; a call stores 0 or 1.
    int handedRegex = -1;
    int handedSecond = -1;
};

TEST_F(AddressesDialogTest, EnterAddsTypedTextThenConfirmsFromAnEmptyEntry)
{
    CAddressesDialog dialog(addresses, Flags());
    ShowActive(dialog);
    auto* entry = Child<QLineEdit>(dialog, "entry");
    entry->setFocus();
    entry->setText("  c@x ");
    // With text in the entry, Enter adds it with the blanks at its ends cut off and leaves the
    // dialog open. The next Enter finds the entry empty and confirms.
    PressEnter(entry);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(entry->text(), "");
    EXPECT_EQ(addresses.size(), 2u) << "nothing handed back before OK";

    PressEnter(entry);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(addresses, (std::vector<std::string>{"a@x", "b@x", "c@x"}));
    EXPECT_EQ(handedRegex, 0);
    EXPECT_EQ(handedSecond, 1);
}

struct RegexCase {
    const char* name;
    bool ticked;
    bool accepted;
};

TEST_F(AddressesDialogTest, ABadPatternIsTextUnlessRegularExpressionsAreTicked)
{
    // "a**b" has no valid reading as a pattern; "a++b" does (a possessive repeat).
    const RegexCase cases[] = {{"plain text", false, true}, {"pattern", true, false}};
    for (const RegexCase& c : cases) {
        // The valid pattern stands first, so the message naming "a**b" shows that the check got
        // past "a++b".
        addresses = {"a++b", "a**b"};
        regex = c.ticked;
        handedRegex = -1;
        CAddressesDialog dialog(addresses, Flags());
        ShowActive(dialog);
        auto* ok = Child<QPushButton>(dialog, "ok");
        ok->setFocus();
        ok->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.name;
        if (c.accepted)
            continue;
        EXPECT_TRUE(dialog.isVisible()) << c.name;
        ASSERT_NE(dialog.MessageTip(), nullptr);
        // Only the start is compared, so the test does not depend on how the reason after the
        // colon is worded.
        EXPECT_TRUE(dialog.MessageTip()->Message().startsWith(
            "Invalid regular expression \"a**b\": "));
        EXPECT_EQ(handedRegex, -1) << "a refusal hands nothing back";
    }
}

TEST_F(AddressesDialogTest, CancelHandsNothingBackAndNoFlagsHideTheRegexBox)
{
    CAddressesDialog dialog(addresses);
    // isHidden is asked because the dialog is not shown yet: isVisible would be false for a box
    // that was not hidden as well.
    EXPECT_TRUE(Child<QCheckBox>(dialog, "regex")->isHidden());
    Child<QLineEdit>(dialog, "entry")->setText("c@x");
    Child<QPushButton>(dialog, "add")->click();
    Child<CListCtrlEx>(dialog, "list")->SelectRow(0);
    Child<QPushButton>(dialog, "delete")->click();
    // The dialog's own rows have changed by now, one added and one deleted, so the untouched list
    // after Cancel proves that it worked on a copy.
    EXPECT_EQ(dialog.Rows(), (QStringList{"b@x", "c@x"}));
    Child<QPushButton>(dialog, "cancel")->click();
    EXPECT_EQ(addresses, (std::vector<std::string>{"a@x", "b@x"}));
}

TEST(WordsDialog, HandsBackWordsAsTypedAndTheMatchingFlags)
{
    std::vector<std::string> words = {"offer"};
    bool all = true, only = false, regex = false;
    // Here getters and setters share the same variables, so the values after OK are what the
    // dialog wrote over its own starting state.
    WordFlags flags{[&] { return only; }, [&](bool on) { only = on; }, [&] { return all; },
                    [&](bool on) { all = on; }, [&] { return regex; }, [&](bool on) { regex = on; }};
    CBodyWordsDialog dialog(words, flags);
    EXPECT_TRUE(Child<QRadioButton>(dialog, "all")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(dialog, "any")->text().contains("body"));
    // Unlike an address, a word keeps its blanks, and the comma does not split it in two.
    Child<QLineEdit>(dialog, "entry")->setText(" free, now ");
    Child<QPushButton>(dialog, "add")->click();
    // Choosing "any" unticks "all", which is why that flag comes back false.
    Child<QRadioButton>(dialog, "any")->setChecked(true);
    Child<QCheckBox>(dialog, "onlyThese")->setChecked(true);
    Child<QCheckBox>(dialog, "regex")->setChecked(true);
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(words, (std::vector<std::string>{"offer", " free, now "}));
    EXPECT_FALSE(all);
    EXPECT_TRUE(only);
    EXPECT_TRUE(regex);
}

} // namespace

// The list entry dialog's splitting and verifier, and the name rules of a list's custom field.
#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include "controls/MessageTip.h"
#include "lists/CCustomFieldDialog.h"
#include "lists/CListEntryDialog.h"
#include "utility/address/EmailAddress.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using Entries = std::vector<std::string>;

// Accepts what EmailAddress finds valid; otherwise the text it puts in message is what the dialog
// shows in its tip.
struct AddressVerifier : CListEntryDialog::Verifier {
    bool Verify(const std::string& entry, std::string& message) override
    {
        if (EmailAddress(entry).IsValid())
            return true;
        message = "Invalid email address: " + entry;
        return false;
    }
};

// Presses OK with the focus on it, as a click does, so a refusal shows its tip.
void PressOk(QDialog& dialog)
{
    // The window has to be active before the button can really take the focus, so the pending
    // events are processed between activating and focusing.
    dialog.show();
    dialog.activateWindow();
    QApplication::processEvents();
    auto* ok = Child<QPushButton>(dialog, "ok");
    ok->setFocus();
    ok->click();
}

TEST(ListEntryDialog, SplitsAtTheSeparatorsAndKeepsTheDialogOpenOnARefusedEntry)
{
    const std::string separators = CListEntryDialog::defaultSeparators;
    // Entries lose the blanks around them. With "\n" as the sole separator the semicolon and comma
    // belong to the entry, and empty pieces, as between the two commas of "a,,b", are dropped.
    EXPECT_EQ(CListEntryDialog::SplitEntries("a; b,c", separators), Entries({"a", "b", "c"}));
    EXPECT_EQ(CListEntryDialog::SplitEntries("a; b,c", "\n"), Entries({"a; b,c"}));
    EXPECT_EQ(CListEntryDialog::SplitEntries("\r\n\r\na,,b\n\n", separators), Entries({"a", "b"}));
    EXPECT_TRUE(CListEntryDialog::SplitEntries("", separators).empty());

    AddressVerifier verifier;
    CListEntryDialog dialog("Email Addresses", "Enter one or more email addresses (one per line).",
                            nullptr, verifier);
    auto* box = Child<QPlainTextEdit>(dialog, "entries");
    // One bad entry among three refuses the whole input, and the tip names that entry.
    box->setPlainText("ann@x.org; bad-address\nbob@x.org");
    PressOk(dialog);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_NE(dialog.MessageTip(), nullptr);
    EXPECT_EQ(dialog.MessageTip()->Message().toStdString(), "Invalid email address: bad-address");
    // The corrected text goes into the same dialog. Its empty pieces, after the semicolon and on
    // the blank line, are not passed on as entries.
    box->setPlainText("ann@x.org;\n\nbob@x.org,cy@x.org");
    PressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_THAT(dialog.GetEntries(), ElementsAre("ann@x.org", "bob@x.org", "cy@x.org"));
}

TEST(CustomFieldDialog, NameRulesAndTheTrimmedName)
{
    const Entries names{"Company", "Phone"};
    // The index is the position in names of the field being edited, -1 for a new one, and that
    // position is left out of the duplicate check. So "COMPANY" at index 1 collides with names[0],
    // while "company" at index 0 does not. An empty refusal means the name is taken.
    const struct {
        int index;
        const char* typed;
        const char* refusal;
    } cases[] = {
        {-1, "   ", "Please enter a name from this custom field."},
        {-1, "company", "There is already a custom field with this name. Please enter a "
                        "different name."},
        {1, "COMPANY", "There is already a custom field with this name. Please enter a "
                       "different name."},
        {0, "company", ""}, // its own name in other letter case
        {-1, "email", "This name is reserved. Please enter a different name."},
        {-1, "Subject", "This name is reserved. Please enter a different name."},
        {-1, "  Display-Name  ", ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.typed);
        // The name "old" is in none of the cases, so finding it afterwards shows that a refused OK
        // wrote nothing back.
        DataLayer::CCustomFieldInMem field{"old", "v", 0};
        CCustomFieldDialog dialog(names, testCase.index, field, nullptr);
        Child<QLineEdit>(dialog, "name")->setText(testCase.typed);
        Child<QPlainTextEdit>(dialog, "value")->setPlainText("<b>\"x\" & y</b>");
        Child<QCheckBox>(dialog, "html")->setChecked(true);
        PressOk(dialog);
        // An accepted dialog is hidden and gives "", which matches the empty refusal of its case.
        const std::string shown =
            dialog.isVisible() && dialog.MessageTip() ? dialog.MessageTip()->Message().toStdString()
                                                      : "";
        EXPECT_EQ(shown, testCase.refusal);
        if (*testCase.refusal) {
            EXPECT_EQ(field.name, "old");
        } else {
            // The name is stored trimmed but otherwise as typed, so "  Display-Name  " becomes
            // "Display-Name" and "company" keeps its small letter.
            EXPECT_EQ(field.name, QString(testCase.typed).trimmed().toStdString());
            // The value comes back character for character: the markup, quotes and ampersand are
            // not escaped, even with the HTML box ticked.
            EXPECT_EQ(field.value, "<b>\"x\" & y</b>");
            EXPECT_EQ(field.html, 1);
        }
    }
}

} // namespace

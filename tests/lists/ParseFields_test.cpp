// The "Parsing Rule" and "Form/Parsing" dialogs over a real web-form message and a real list's
// subscriber fields: the simple form, the preview, the target checks and the new field on OK.
#include "ListPageFixture.h"

#include "../controls/WidgetTesting.h"

#include "applydaemon/ParseFieldRule.h"
#include "applydaemon/ParseFieldSimpleForm.h"
#include "controls/CharacterLimit.h"
#include "controls/DialogHelp.h"
#include "controls/MessageTip.h"
#include "lists/CParseFieldPropertiesDialog.h"
#include "lists/CParsingProperties.h"
#include "utility/runtime/MessageBox.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

namespace {

std::string WebFormSample()
{
    return testsupport::ReadFileBytes(testsupport::FixturePath("lists/web-form-crlf.eml"));
}

// Moves the focus to OK before clicking, since click() alone does not move it, and a box being
// edited loses it first, as it would under a person's mouse. The dialog must be shown and active
// for the focus to arrive, hence the events processed in between.
void PressOkButton(QDialog& dialog)
{
    dialog.show();
    dialog.activateWindow();
    QApplication::processEvents();
    auto* ok = Child<QPushButton>(dialog, "ok");
    ok->setFocus();
    ok->click();
}

// Gives an empty text for a closed dialog and for one without a tip, so a table of cases can use
// "" for "accepted".
std::string TipText(const CDialogExt& dialog)
{
    return dialog.isVisible() && dialog.MessageTip() ? dialog.MessageTip()->Message().toStdString()
                                                     : "";
}

class ParseFieldsTest : public ListPageFixture {
protected:
    void SetUp() override
    {
        // The fixture's own set-up runs first. The sample goes into the settings before any dialog
        // is made, because a new dialog takes its sample text from there.
        ListPageFixture::SetUp();
        SetSettingString(WebFormSample(), Settings::ParseField::Sample);
    }
};

TEST_F(ParseFieldsTest, SimpleFormExtractsFromTheSampleAndStoresTheComposedExpression)
{
    // The cases vary one thing at a time: separators of one and of two characters, an end that is
    // a word and not the end of the line, and a text that yields no match.
    const struct {
        const char* lookFor;
        const char* separator;
        const char* end;
        const char* extracted;
    } cases[] = {
        {"Name", ":", "End of line", "Ada Lovelace"},
        {"Email", "=", "End of line", "ada@engine.example"},
        {"Company", "-", "Ltd", "Analytical Engines"},
        {"City", ":=", "End of line", "London"},
        {"Phone", ":", "End of line", "(No match and no default.)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lookFor);
        // Each case starts from a fresh rule. The dialog holds it by reference and writes to it on
        // OK.
        ParseFieldRule rule = MakeDefaultParseFieldRule();
        CParseFieldPropertiesDialog dialog(-1, rule, {}, -1, nullptr, nullptr);
        Child<QComboBox>(dialog, "separator")->setEditText(c.separator);
        Child<QComboBox>(dialog, "end")->setEditText(c.end);
        Child<QLineEdit>(dialog, "lookFor")->setText(c.lookFor);
        // The preview is checked before OK is pressed: it follows the boxes as they change.
        EXPECT_EQ(Child<QLineEdit>(dialog, "extracted")->text().toStdString(), c.extracted);
        // OK refuses an empty target, so one is set although this case is about the expression.
        Child<QComboBox>(dialog, "saveAs")->setEditText("Company");
        PressOkButton(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The format takes the first group of the match, which is where the composed expression
        // puts the wanted text.
        EXPECT_EQ(rule.format, "$1");
        // The expected value comes from the same composing function. This shows that the dialog
        // passes on the three texts as typed; whether the expression works is shown by the preview
        // above.
        EXPECT_EQ(rule.regex, ComposeParseFieldRegex(c.lookFor, c.separator, c.end));
        EXPECT_EQ(rule.targetField, "Company");
    }
}

TEST_F(ParseFieldsTest, NoMatchShowsTheDefaultAndTheSampleIsKeptForNextTime)
{
    ParseFieldRule rule = MakeDefaultParseFieldRule();
    rule.defaultValue = "unknown";
    {
        // The inner scope destroys the dialog without OK. The sample must be kept all the same, so
        // it does not depend on the rule being accepted.
        CParseFieldPropertiesDialog dialog(-1, rule, {}, -1, nullptr, nullptr);
        Child<QLineEdit>(dialog, "lookFor")->setText("Phone");
        EXPECT_EQ(Child<QLineEdit>(dialog, "extracted")->text(), "unknown (default)");
        // A new sample runs the extraction again without any change to the rule, and the default
        // gives way to the match.
        Child<QPlainTextEdit>(dialog, "sample")->setPlainText("Phone: 555 0100");
        EXPECT_EQ(Child<QLineEdit>(dialog, "extracted")->text(), "555 0100");
        // Without a field manager the fields cannot be managed.
        EXPECT_TRUE(Child<QPushButton>(dialog, "manageFields")->isHidden());
    }
    EXPECT_EQ(GetSettingString(Settings::ParseField::Sample), "Phone: 555 0100");
    CParseFieldPropertiesDialog reopened(-1, rule, {}, -1, nullptr, nullptr);
    EXPECT_EQ(Child<QPlainTextEdit>(reopened, "sample")->toPlainText(), "Phone: 555 0100");
}

// The characters of the expression made of the text with a colon and the end of the line.
int ExpressionLength(const QString& lookFor, const QString& end = "End of line")
{
    // The composed expression is UTF-8, so it is turned into a QString first and characters are
    // counted, not bytes.
    return CharacterCount(QString::fromStdString(
        ComposeParseFieldRegex(lookFor.toStdString(), ":", end.toStdString())));
}

// The text to look for becomes an expression of at most 1,024 characters, its specials escaped:
// its box stops where OK accepts it and says how many characters fit. A longer end chosen after it
// makes OK say to how many characters to shorten it.
TEST_F(ParseFieldsTest, TheTextToLookForStopsWhereOkAcceptsItsExpression)
{
    // The first text is over the limit by itself. In the second, each four characters become six
    // once the dot and the bracket are escaped, so its 1,200 characters would take 1,800.
    const struct {
        const char* name;
        QString pasted;
    } cases[] = {
        {"letters", QString(1025, u'a')},
        {"specials, each written with a backslash", QString("a.b(").repeated(300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParseFieldRule rule = MakeDefaultParseFieldRule();
        CParseFieldPropertiesDialog dialog(-1, rule, {}, -1, nullptr, nullptr);
        // Separator and end are set before the paste because they take up part of the 1,024
        // characters and so decide how much text fits.
        Child<QComboBox>(dialog, "separator")->setEditText(":");
        Child<QComboBox>(dialog, "end")->setEditText("End of line");
        Child<QComboBox>(dialog, "saveAs")->setEditText("Company");
        auto* lookFor = Child<QLineEdit>(dialog, "lookFor");
        QApplication::clipboard()->setText(c.pasted);
        QTest::keySequence(lookFor, QKeySequence::Paste);
        QApplication::processEvents();
        const QString kept = lookFor->text();
        EXPECT_TRUE(c.pasted.startsWith(kept));
        EXPECT_LE(ExpressionLength(kept), 1024);
        // Together with the check above, this pins the cut to the longest text that fits. The
        // length may end below 1,024 exactly, because the next character can cost two when it
        // needs a backslash.
        EXPECT_GT(ExpressionLength(c.pasted.left(kept.size() + 1)), 1024) << "one more fits";
        EXPECT_EQ(ShownMessageTip().toStdString(),
                  "Here the text to look for fits in " + std::to_string(kept.size()) +
                      " characters: its expression holds at most 1024. The rest was left out.");

        // The longer end changes the expression but not the text already in the box, so the box
        // cannot stop it and OK has to refuse.
        const QString end(40, u'z');
        Child<QComboBox>(dialog, "end")->setEditText(end);
        PressOkButton(dialog);
        // The expected number is found by trying shorter and shorter texts. It cannot be had by
        // subtraction, since some characters count twice in the expression.
        int fits = int(kept.size());
        while (ExpressionLength(kept.left(fits), end) > 1024)
            --fits;
        EXPECT_EQ(TipText(dialog),
                  "The text to look for is too long: its expression would take more than 1024 "
                  "characters. Please shorten it to " +
                      std::to_string(fits) + " characters.");
        // With the short end back, the same text fits again and OK accepts it without a further
        // edit.
        Child<QComboBox>(dialog, "end")->setEditText("End of line");
        PressOkButton(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(rule.regex, ComposeParseFieldRegex(kept.toStdString(), ":", "End of line"));
    }
}

TEST_F(ParseFieldsTest, HelpOpensTheTopicOfTheParsingRuleDialogAndConfirmsNothing)
{
    std::vector<int> asked;
    // The replacement only notes the topics it is asked for, so no help is opened.
    SetHelpOpener([&](int context) { asked.push_back(context); });
    ParseFieldRule rule = MakeDefaultParseFieldRule();
    CParseFieldPropertiesDialog dialog(-1, rule, {}, -1, nullptr, nullptr);
    Child<QPushButton>(dialog, "help")->click();
    // The opener refers to the local list above, so it is taken out before the test ends.
    SetHelpOpener({});
    EXPECT_EQ(asked, std::vector<int>{DialogHelpContext(302)});
    // Zero is the result of a dialog that was not accepted, so asking for help did not act as OK.
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(ParseFieldsTest, ATargetOfAnotherRuleIsRefusedInAnyCaseItsOwnIsNot)
{
    // The targets of the existing rules by index. The dialog gets its own rule's index so as to
    // leave that entry out of the comparison; -1 means the rule is not among them.
    const std::vector<std::string> names{"Email", "Company", "City"};
    // With own index 1, "company" is the rule's own target and passes, while " EMAIL " matches
    // entry 0 once its spaces are dropped. With -1 every entry counts, so "city" is refused.
    const struct {
        int ownIndex;
        const char* typed;
        const char* refusal;
    } cases[] = {
        {1, " EMAIL ",
         "Another parsing rule is set up to save to this data field. Select a "
         "different subscriber field."},
        {1, "company", ""},
        {-1, "city",
         "Another parsing rule is set up to save to this data field. Select a "
         "different subscriber field."},
        {-1, "  ", "Select or type the name of a data field to save to."},
        {-1, "Anything new", ""}, // no field manager: any name goes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ParseFieldRule rule = MakeDefaultParseFieldRule();
        // A usable expression leaves the target as the only thing that OK can object to.
        rule.regex = ComposeParseFieldRegex("Name", ":", "End of line");
        CParseFieldPropertiesDialog dialog(-1, rule, names, c.ownIndex, nullptr, nullptr);
        Child<QComboBox>(dialog, "saveAs")->setEditText(c.typed);
        PressOkButton(dialog);
        EXPECT_EQ(TipText(dialog), c.refusal);
        // The refusal text is empty exactly when OK must accept, so one expression covers both
        // kinds of case.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, !*c.refusal);
    }
}

TEST_F(ParseFieldsTest, ANewTargetBecomesASubscriberFieldOnlyWhenConfirmedOnOk)
{
    const DataLayer::CMailingList list = NewList("forms");
    // With this manager the dialog can tell whether a typed name is a field of the list. In the
    // tests that pass null, it takes any name.
    MemberCustomFieldsManagementEditor fields(list.GetMembers());
    ParseFieldRule rule = MakeDefaultParseFieldRule();
    rule.regex = ComposeParseFieldRegex("Company", "-", "Ltd");
    CParseFieldPropertiesDialog dialog(-1, rule, {}, -1, &fields, nullptr);
    auto* target = Child<QComboBox>(dialog, "saveAs");
    EXPECT_EQ(target->itemText(target->count() - 1), "Add Field...");
    target->setEditText("Company");

    // The answer is set before OK, because the question is asked and answered while the click is
    // still running.
    MessageBoxScript::answers = {IDCANCEL};
    PressOkButton(dialog);
    EXPECT_TRUE(dialog.isVisible());
    // After Cancel neither the list nor the rule may have changed. The dialog stays open with the
    // typed name, so the next OK can ask again.
    EXPECT_TRUE(list.GetMembers().GetCustomFieldNames().empty());
    EXPECT_EQ(rule.targetField, "");

    MessageBoxScript::answers = {IDOK};
    PressOkButton(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The field now exists in the list itself, not just in the rule that names it.
    EXPECT_EQ(list.GetMembers().GetCustomFieldNames(), std::vector<std::string>{"Company"});
    EXPECT_EQ(rule.targetField, "Company");
    EXPECT_EQ(MessageBoxScript::asked.back(),
              "Create new field? / There is no such subscriber field. Add it?");
}

TEST_F(ParseFieldsTest, FormParsingDeletesRowsAndKeepsRowsOnTheirRules)
{
    DataLayer::CRuleInMem rule;
    for (const char* target : {"A", "B", "C", "D", "E"}) {
        ParseFieldRule field = MakeDefaultParseFieldRule();
        field.targetField = target;
        rule.GetParseFields().push_back(field);
    }
    CParsingProperties dialog(-1, rule, nullptr, nullptr);
    std::vector<int> editedIndexes;
    // Stands in for the dialog that edits a rule: it notes which index it was given, marks the
    // target and returns true. The rule comes by reference, so the mark lands in the rule of that
    // row.
    dialog.SetRuleEditor([&](ParseFieldRule& field, std::vector<std::string>, int ownIndex) {
        editedIndexes.push_back(ownIndex);
        field.targetField += "!";
        return true;
    });
    auto* rows = Child<QTreeWidget>(dialog, "parseFields");
    // The selection is cleared first, so that only the rows picked here count.
    rows->clearSelection();
    rows->topLevelItem(1)->setSelected(true);
    rows->topLevelItem(3)->setSelected(true);
    dialog.Edit(); // two rows: nothing
    EXPECT_TRUE(editedIndexes.empty());
    // Delete asks before it removes rows, so the answer must be ready beforehand.
    MessageBoxScript::answers = {IDYES};
    // Removes B and D in one go and leaves A, C and E. Removing rows by their old indexes from the
    // front would take the wrong one second, which the targets below would show.
    dialog.Delete();
    ASSERT_EQ(rows->topLevelItemCount(), 3);
    EXPECT_EQ(rows->indexOfTopLevelItem(rows->currentItem()), 2); // "E" followed "D"
    rows->clearSelection();
    rows->topLevelItem(2)->setSelected(true);
    dialog.Edit();
    // "E" was at index 4 and is now at 2. The editor must get the new position, or it would change
    // the wrong rule.
    EXPECT_EQ(editedIndexes, std::vector<int>{2});
    std::vector<std::string> targets;
    for (const ParseFieldRule& field : rule.GetParseFields())
        targets.push_back(field.targetField);
    // The inner brackets keep the commas of the list from being read as separate arguments of the
    // macro.
    EXPECT_EQ(targets, (std::vector<std::string>{"A", "C", "E!"}));
    EXPECT_EQ(rows->topLevelItem(2)->text(0), "E!");

    rows->clearSelection();
    rows->topLevelItem(2)->setSelected(true);
    MessageBoxScript::answers = {IDYES};
    // With "E!" gone, A and C are left and no row follows, so the current row falls back to index
    // 1.
    dialog.Delete();
    EXPECT_EQ(rows->indexOfTopLevelItem(rows->currentItem()), 1); // the row before the last
}

} // namespace

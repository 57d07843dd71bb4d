/*
 * Drives dialogs, wizards and property sheets with button clicks and synthetic key presses, then
 * checks where the user ends up. The test subclasses override Validate to hand back a control id
 * and a message chosen by the test, and the expectations look at the focus, the message tip, the
 * dialog's result and the current page. Focus can only be checked in an active window, so tests
 * that read it call ShowActive first. The CSmallPropertySheet tests at the end measure laid-out
 * sizes instead and refuse nothing.
 */
#include "controls/DialogExt.h"
#include "controls/PropertyPageExt.h"
#include "controls/PropertySheetExt.h"

#include "QtTestApplication.h"
#include "WidgetTesting.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

constexpr int kNameId = 1001, kAddressId = 1002, kKindId = 1003;

class RefusingDialog : public CDialogExt {
public:
    RefusingDialog()
    {
        name->setObjectName("name");
        address->setObjectName("address");
        kind->setObjectName("kind");
        // Only an editable combo box has a line edit; without this, Named would return null for
        // "kind.edit".
        kind->setEditable(true);
        ok->setObjectName("ok");
        int y = 10;
        // The increment comes before the use, so the rows start at 40, 70, 100 and 130, and the
        // last one ends at 154, inside the dialog's height of 200.
        for (QWidget* control : std::initializer_list<QWidget*>{name, address, kind, ok})
            control->setGeometry(10, y += 30, 150, 24);
        SetControlId(kNameId, name);
        SetControlId(kAddressId, address);
        SetControlId(kKindId, kind);
        SetOkButton(ok);
        resize(300, 200);
    }

    // By default the address is refused; a test may overwrite both values before it confirms.
    int refuseId = kAddressId;
    std::string refusal = "Enter an address.";
    // These initialisers run before the constructor's body, which can therefore name and place the
    // controls. As children of the dialog they are deleted with it.
    QLineEdit* name = new QLineEdit(this);
    QLineEdit* address = new QLineEdit(this);
    QComboBox* kind = new QComboBox(this);
    QPushButton* ok = new QPushButton("OK", this);

protected:
    // Looks at no control's contents, so the outcome depends on the two members alone. Id 0 or an
    // empty message lets the dialog close, as the table below expects.
    void Validate(int& id, std::string& message) override
    {
        id = refuseId;
        message = refusal;
    }
};

// EnterInFocus sends the key to whatever has the focus, ClickOk moves the focus to the button
// first, and Force goes past both and calls ShowValidationError directly with true as its last
// argument.
enum class Confirm { EnterInFocus, ClickOk, Force };

// One row of the decision table: what is refused, where the focus starts and how the user
// confirms, followed by the tip, focus and result expected.
struct ValidationCase {
    const char* name;
    int refuseId;
    std::string refusal;
    const char* focusBefore; // object name, "kind.edit" for the combo box's edit field
    Confirm confirm;
    bool tipShown;
    const char* focusAfter; // "": none, the dialog has closed
    bool accepted;
};

// An empty name gives null, which is also what QApplication::focusWidget() returns when nothing
// has the focus, so one comparison serves closed and open dialogs alike.
QWidget* Named(RefusingDialog& dialog, const std::string& name)
{
    if (name.empty())
        return nullptr;
    if (name == "kind.edit")
        return dialog.kind->lineEdit();
    return dialog.findChild<QWidget*>(QString::fromStdString(name));
}

TEST(CDialogExt, RefusalsFollowTheDecisionTable)
{
    // The combo box row asks for focus on the edit field but expects it on the combo box itself
    // afterwards. In the row with id -1 no control carries the id, so the focus stays on the OK
    // button, no tip appears and the dialog remains open.
    const ValidationCase cases[] = {
        {"forced, focus elsewhere", kAddressId, "Enter an address.", "name", Confirm::Force, true,
         "address", false},
        {"Enter in the control at fault", kAddressId, "Enter an address.", "address",
         Confirm::EnterInFocus, true, "address", false},
        {"Enter in a combo box's edit", kKindId, "Choose a kind.", "kind.edit",
         Confirm::EnterInFocus, true, "kind", false},
        {"OK clicked, no Enter window", kAddressId, "Enter an address.", "name", Confirm::ClickOk,
         true, "address", false},
        {"Enter in another field only moves", kAddressId, "Enter an address.", "name",
         Confirm::EnterInFocus, false, "address", false},
        {"id 0 accepts", 0, "ignored", "name", Confirm::ClickOk, false, "", true},
        {"no such control swallows OK", -1, "Nowhere.", "name", Confirm::ClickOk, false, "ok",
         false},
        {"an empty message accepts", kAddressId, "", "name", Confirm::EnterInFocus, false, "",
         true},
    };
    for (const ValidationCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Each row gets a new dialog, since a result, tip or Enter window left by the row before
        // would distort the next one.
        RefusingDialog dialog;
        dialog.refuseId = test.refuseId;
        dialog.refusal = test.refusal;
        ShowActive(dialog);
        Named(dialog, test.focusBefore)->setFocus();
        switch (test.confirm) {
        case Confirm::EnterInFocus:
            PressEnter(QApplication::focusWidget());
            break;
        case Confirm::ClickOk:
            dialog.ok->setFocus(); // a click focuses the button
            dialog.ok->click();
            break;
        case Confirm::Force:
            dialog.ShowValidationError(test.refuseId, test.refusal, true);
            break;
        }
        // The pointer can be null as long as no reason has been shown, so a null tip counts as not
        // visible.
        CMessageTip* tip = dialog.MessageTip();
        EXPECT_EQ(tip && tip->isVisible(), test.tipShown);
        if (test.tipShown) {
            EXPECT_EQ(tip->Message().toStdString(), test.refusal);
            EXPECT_EQ(tip->TextColor(), QColor(200, 0, 0));
        }
        EXPECT_EQ(QApplication::focusWidget(), Named(dialog, test.focusAfter));
        EXPECT_EQ(dialog.result() == QDialog::Accepted, test.accepted);
        EXPECT_EQ(dialog.isVisible(), !test.accepted);
        if (!test.accepted) {
            EXPECT_EQ(dialog.EnterWindow(), nullptr) << "every refusal clears it";
        }
    }
}

// The first Enter is pressed in another field and only moves the focus to the address. The second
// is pressed in the refused control itself and brings up the tip.
TEST(CDialogExt, ConfirmingAgainFromTheControlShowsTheReason)
{
    RefusingDialog dialog;
    ShowActive(dialog);
    dialog.name->setFocus();
    PressEnter(dialog.name);
    ASSERT_EQ(QApplication::focusWidget(), dialog.address);
    EXPECT_FALSE(dialog.MessageTip());

    PressEnter(dialog.address);
    ASSERT_TRUE(dialog.MessageTip());
    EXPECT_TRUE(dialog.MessageTip()->isVisible());

    PressEnter(dialog.address);
    EXPECT_TRUE(dialog.MessageTip()->isVisible()) << "Enter keeps the tip";
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(dialog.address, &tab);
    EXPECT_FALSE(dialog.MessageTip()->isVisible()) << "any other key closes it";
}

// Refuses at its own field as long as refusal is not empty, and counts the calls of Validate, so
// that a test can tell whether a page was asked at all.
class CountingPage : public CPropertyPageExt {
public:
    explicit CountingPage(const QString& title) : CPropertyPageExt(title) {}

    std::string refusal;
    int validations = 0;
    // Null until BuildPage runs, which can be long after construction, so tests read it only once
    // the page has been shown or validated.
    QLineEdit* field = nullptr;

protected:
    void BuildPage() override
    {
        field = new QLineEdit(this);
        field->setObjectName(windowTitle() + ".field");
        field->setGeometry(10, 40, 100, 24);
        SetControlId(2001, field);
    }
    void Validate(int& id, std::string& message) override
    {
        ++validations;
        // The id is set even when refusal is empty; the empty message alone then makes the page
        // accept.
        id = 2001;
        message = refusal;
    }
};

// Adds three pages to a sheet owned by the test and then switches it to wizard mode. It keeps only
// a reference, so the sheet has to be declared first and must still exist when Press is called.
struct Wizard {
    explicit Wizard(CPropertySheetExt& sheet) : sheet(sheet)
    {
        for (CountingPage* page : pages)
            sheet.AddPage(page);
        sheet.SetWizardMode();
    }
    void Press(int id) { sheet.Button(id)->click(); }
    int Validations() const
    {
        return pages[0]->validations + pages[1]->validations + pages[2]->validations;
    }

    CPropertySheetExt& sheet;
    CountingPage* pages[3] = {new CountingPage("first"), new CountingPage("second"),
                              new CountingPage("third")};
};

// Next asks more than the current page. The first two pages accept with their empty messages and
// the third refuses, so the sheet goes from index 0 straight to 2 instead of 1.
TEST(CPropertySheetExt, NextValidatesEveryPageAndStopsAtTheFirstRefusing)
{
    CPropertySheetExt sheet("Setup", GetStandardButtonCaptions(), nullptr, 0);
    Wizard wizard(sheet);
    wizard.pages[2]->refusal = "Third refuses.";
    ShowActive(sheet);
    EXPECT_FALSE(wizard.pages[2]->IsBuilt());

    wizard.Press(kSheetNextId);
    EXPECT_TRUE(wizard.pages[2]->IsBuilt()) << "a page never shown is built to be validated";
    EXPECT_EQ(sheet.ActivePageIndex(), 2);
    ASSERT_TRUE(wizard.pages[2]->MessageTip());
    EXPECT_EQ(wizard.pages[2]->MessageTip()->Message(), "Third refuses.");
    EXPECT_EQ(QApplication::focusWidget(), wizard.pages[2]->field);

    // Now the pages at 1 and 2 both refuse. Finish is pressed on page 2, and the lower index wins,
    // so the sheet goes back to 1.
    wizard.pages[1]->refusal = "Second refuses.";
    wizard.Press(kSheetFinishId);
    EXPECT_EQ(sheet.ActivePageIndex(), 1) << "the first refusing page becomes current";
    EXPECT_TRUE(sheet.isVisible());

    wizard.pages[1]->refusal.clear();
    wizard.pages[2]->refusal.clear();
    sheet.SetActivePage(0);
    wizard.Press(kSheetNextId);
    EXPECT_EQ(sheet.ActivePageIndex(), 1) << "accepted: Next moves one page on";
}

// A wizard shows no tabs: it opens with the keyboard in its page's first field, though another
// window had a field with the keyboard before, and Next takes it to the next page's.
TEST(CPropertySheetExt, AWizardGivesItsPagesFirstFieldTheKeyboard)
{
    // A second window takes the activation and the focus first, so the wizard has to win the
    // keyboard from it rather than find it free.
    QWidget before;
    auto* typedIn = new QLineEdit(&before);
    ShowActive(before);
    typedIn->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), typedIn);

    CPropertySheetExt sheet("Setup", GetStandardButtonCaptions(), nullptr, 0);
    Wizard wizard(sheet);
    ShowActive(sheet);
    EXPECT_EQ(QApplication::focusWidget(), wizard.pages[0]->field);
    wizard.Press(kSheetNextId);
    EXPECT_EQ(QApplication::focusWidget(), wizard.pages[1]->field);
}

// The sheet opens at index 2 with all its pages set to refuse. A validation started by Back or
// Cancel would raise the count, yet the sheet moves to 1 and then closes as rejected with the
// count still at 0.
TEST(CPropertySheetExt, CancelAndBackNeverValidate)
{
    CPropertySheetExt sheet("Setup", GetStandardButtonCaptions(), nullptr, 2);
    Wizard wizard(sheet);
    for (CountingPage* page : wizard.pages)
        page->refusal = "Refused.";
    ShowActive(sheet);
    wizard.Press(kSheetBackId);
    EXPECT_EQ(sheet.ActivePageIndex(), 1);
    wizard.Press(kSheetCancelId);
    EXPECT_EQ(wizard.Validations(), 0);
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_FALSE(sheet.isVisible());
}

TEST(CPropertySheetExt, ButtonsReadTheCaptionMapAndThereIsNoApply)
{
    ButtonCaptions captions = GetStandardButtonCaptions();
    EXPECT_EQ(captions.size(), 7u);
    CPropertySheetExt sheet("Options", captions, nullptr, 0);
    sheet.AddPage(new CountingPage("page"));
    sheet.show();
    const std::pair<int, QString> expected[] = {{kSheetOkId, "OK"},     {kSheetCancelId, "Cancel"},
                                                {kSheetHelpId, "Help"}, {kSheetBackId, "Back"},
                                                {kSheetNextId, "Next"}, {kSheetFinishId, "Finish"}};
    for (const auto& [id, caption] : expected)
        EXPECT_EQ(sheet.Button(id)->text(), caption);
    // Button() gives null for an id that has no button. The loop then searches the child buttons,
    // so an Apply button added under another id would be noticed too.
    EXPECT_EQ(sheet.Button(kSheetApplyId), nullptr);
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
        EXPECT_NE(button->text(), "Apply");
}

// Reports the size hint it was given, with a minimum hint of only 20 by 20, so a layout can shrink
// it well below the size it asks for.
class SizedWidget : public QWidget {
public:
    explicit SizedWidget(QSize hint) : hint_(hint) {}
    QSize sizeHint() const override { return hint_; }
    QSize minimumSizeHint() const override { return {20, 20}; }

private:
    QSize hint_;
};

// With margins of zero the layout adds nothing around its single widget, so the page asks for
// exactly the hint. The page has no parent yet; the caller passes it on to a sheet.
CPropertyPageExt* PageOfSize(const QString& title, QSize hint)
{
    auto* page = new CPropertyPageExt(title);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SizedWidget(hint));
    return page;
}

// A sheet sized for its largest page would stretch page 0 towards 900 by 700. That it keeps
// exactly 360 by 240 shows that the start page alone sets the size.
TEST(CSmallPropertySheet, FitsItsStartPageRatherThanTheLargest)
{
    CSmallPropertySheet sheet("Welcome", nullptr, 0);
    sheet.AddPage(PageOfSize("start", {360, 240}));
    sheet.AddPage(PageOfSize("large", {900, 700}));
    ShowActive(sheet);
    EXPECT_EQ(sheet.Page(0)->size(), QSize(360, 240));
    EXPECT_EQ(sheet.Button(kSheetOkId)->text(), "OK") << "the standard captions";
}

// The start page asks for a width of only 120, less than the three tab titles need side by side. A
// sheet fitted to the page alone would push tabs out of the bar, so each tab's rectangle must lie
// wholly inside it.
TEST(CSmallPropertySheet, GivesBackNoWidthTheTabRowNeeds)
{
    CSmallPropertySheet sheet("Welcome", nullptr, 0);
    sheet.AddPage(PageOfSize("Start", {120, 80}));
    sheet.AddPage(PageOfSize("Subscriber Custom Fields", {300, 200}));
    sheet.AddPage(PageOfSize("Follow-Up Messages", {300, 200}));
    ShowActive(sheet);
    auto* bar = sheet.findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    for (int tab = 0; tab < bar->count(); ++tab)
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(tab))) << bar->tabText(tab).toStdString();
}

} // namespace

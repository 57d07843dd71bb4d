// Help from every window: F1 and the Help buttons open the help context of the nearest widget that
// carries one, never past its window; a property sheet answers with the page it shows. F1 goes to
// the help before any shortcut of the window.
#include "controls/DialogHelp.h"
#include "controls/PropertyPageExt.h"
#include "controls/PropertySheetExt.h"

#include "QtTestApplication.h"
#include "WidgetTesting.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A page with a single input field. A dialog id of 0 leaves it without a help topic of its own.
class FieldPage : public CPropertyPageExt {
public:
    FieldPage(const QString& title, int dialogId) : CPropertyPageExt(title)
    {
        if (dialogId)
            SetDialogHelp(this, dialogId);
    }
    // Null until BuildPage has run, so tests read it only after the page was made active.
    QLineEdit* field = nullptr;

protected:
    void BuildPage() override
    {
        field = new QLineEdit(this);
        field->setObjectName(windowTitle());
        new QVBoxLayout(this);
        layout()->addWidget(field);
    }
};

// The contexts the installed opener was asked for, in order.
class HelpTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The opener captures this fixture, so TearDown has to clear it; otherwise a later F1
        // would call into a destroyed object.
        SetHelpOpener([this](int context) { opened.push_back(context); });
        InstallHelpKey();
    }
    void TearDown() override { SetHelpOpener({}); }

    // F1 as the window system delivers it, with the focus in `widget`.
    static void PressF1(QWidget& widget)
    {
        // A widget gets the keyboard focus only in an active window, so the window is shown and
        // activated before setFocus.
        ShowActive(*widget.window());
        widget.setFocus();
        QTest::keyClick(&widget, Qt::Key_F1);
    }

    std::vector<int> opened;
};

TEST_F(HelpTest, TheNearestContextUpToTheWindowIsOpened)
{
    QDialog owner;
    SetDialogHelp(&owner, 128);
    QDialog dialog(&owner);
    auto* field = new QLineEdit(&dialog);
    auto* area = new QWidget(&dialog);
    auto* inArea = new QLineEdit(area);
    // SetHelpContext takes the context itself, so 147 comes back unchanged, while SetDialogHelp
    // takes a dialog id that comes back as DialogHelpContext(id).
    SetHelpContext(area, 147);

    // `dialog` has no context yet and is a window of its own, so the search ends there with 0
    // although its parent carries one.
    EXPECT_EQ(HelpContextAt(field), 0) << "the owner's help is another window's";
    SetDialogHelp(&dialog, 164);
    EXPECT_EQ(HelpContextAt(field), DialogHelpContext(164));
    EXPECT_EQ(HelpContextAt(inArea), 147);
    // A context of 0 counts as none: the search from `inArea` passes `area` again and reaches the
    // dialog.
    SetHelpContext(area, 0);
    EXPECT_EQ(HelpContextAt(inArea), DialogHelpContext(164));

    PressF1(*field);
    EXPECT_EQ(opened, std::vector<int>{DialogHelpContext(164)});
}

TEST_F(HelpTest, ASheetOpensTheHelpOfThePageItShows)
{
    CPropertySheetExt sheet("Options", GetStandardButtonCaptions(), nullptr, 0);
    auto* mail = new FieldPage("Mail", 146);
    auto* other = new FieldPage("Other", 169);
    auto* unknown = new FieldPage("Banned", 0);
    sheet.AddPage(mail);
    sheet.AddPage(other);
    sheet.AddPage(unknown);
    // The fallback for a page without a topic: page 2 below is expected to open this one.
    SetDialogHelp(&sheet, 100);
    ShowActive(sheet);
    QPushButton* help = sheet.Button(kSheetHelpId);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), "Help");
    EXPECT_TRUE(help->isEnabled());

    const struct {
        int page;
        int context;
    } cases[] = {
        {1, DialogHelpContext(169)}, {0, DialogHelpContext(146)}, {2, DialogHelpContext(100)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        sheet.SetActivePage(c.page);
        // The list grows with each request, so it is emptied to leave just the three made for this
        // page.
        opened.clear();
        help->click();
        // The cast holds because every page added above is a FieldPage.
        PressF1(*static_cast<FieldPage*>(sheet.Page(c.page))->field);
        // The OK button lies outside the page, so climbing its parents would miss the page's
        // context; the sheet has to supply that of its active page.
        PressF1(*sheet.Button(kSheetOkId));
        EXPECT_EQ(opened, std::vector<int>(3, c.context)) << "Help, F1 in the page, F1 on OK";
    }
}

TEST_F(HelpTest, F1GoesToTheHelpBeforeTheWindowsOwnShortcut)
{
    QDialog window;
    auto* field = new QLineEdit(&window);
    int shortcutRuns = 0;
    auto* own = new QShortcut(QKeySequence(Qt::Key_F1), &window);
    QObject::connect(own, &QShortcut::activated, [&] { ++shortcutRuns; });

    PressF1(*field);
    EXPECT_EQ(opened, std::vector<int>{0}) << "a window without a topic opens the contents";
    EXPECT_EQ(shortcutRuns, 0);

    // Without an opener the help leaves F1 alone, and the same key press now reaches the shortcut.
    SetHelpOpener({});
    PressF1(*field);
    EXPECT_EQ(shortcutRuns, 1) << "with no help to open, the key is the window's";
}

TEST_F(HelpTest, AHelpButtonOpensItsDialogsTopic)
{
    QDialog dialog;
    QPushButton* help = MakeHelpButton(&dialog, 417);
    help->click();
    EXPECT_EQ(opened, std::vector<int>{DialogHelpContext(417)});
    // Making the button also gave the dialog its topic, so F1 in the dialog and the button agree
    // without a separate SetDialogHelp.
    EXPECT_EQ(HelpContextAt(&dialog), DialogHelpContext(417));

    // The opener is cleared before the button and the sheet are made, as both are checked for
    // being disabled from the start.
    SetHelpOpener({});
    QDialog later;
    EXPECT_FALSE(MakeHelpButton(&later, 417)->isEnabled()) << "no help to open";
    CPropertySheetExt sheet("Sheet", GetStandardButtonCaptions(), nullptr, 0);
    EXPECT_FALSE(sheet.Button(kSheetHelpId)->isEnabled());
}

} // namespace

// The message editor window with a stand-in HTML body (the browser body has tests of its own
// under a display): its modes, title, toolbars and their fit in a narrow window, field panel,
// close question, the edit-message dialog over a stored message, and a commit that stops when the
// body cannot be read back.
#include "controls/AddressEdit.h"
#include "controls/MessageEdit.h"
#include "datalayer/CMessageInMem.h"
#include "deliverydaemon/ComposerRecipients.h"
#include "engine/DataFieldEnumerators.h"
#include "engine/DataFieldsEnumerator.h"
#include "messageeditor/DataFieldPanel.h"
#include "messageeditor/EditMessageDialog.h"
#include "utility/runtime/MessageBox.h"
#include "utility/settings/Settings.h"

#include "TextHtmlEditor.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"
#include "../deliverydaemon/ListsFixture.h"

#include <QAction>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

using Composer = CMimeMessageComposer;

// The categories alternate, so the panel cannot keep the order of adding: First-Name and Email
// belong under Recipient, List-Name and Date under Sender.
class Fields : public CDataFieldsEnumerator {
public:
    Fields()
    {
        AddField("First-Name", "The first name.", categoryRecipient);
        AddField("List-Name", "The list.", categorySender);
        AddField("Email", "The address.", categoryRecipient);
        AddField("Date", "Today.", categorySender);
    }
};

// Counts commits and closes, so a test can tell a refused one (count unchanged) from one that went
// through. It agrees to test mailings, which is why the windows given this host are expected to
// show that command.
class RecordingHost : public CMessageEditorWindow::Host {
public:
    void OnCommit(Composer&, CMessageEditorWindow&) override { ++commits; }
    void OnClose(CMessageEditorWindow&) override { ++closes; }
    std::shared_ptr<CDataFieldsEnumerator> GetDataFields() override
    {
        return std::make_shared<Fields>();
    }
    void OnTestMailing(Composer&, CMessageEditorWindow&) override {}
    bool CanTestMailing() override { return true; }

    int commits = 0;
    int closes = 0;
};

// Message boxes answer with this id and are counted.
int boxAnswer = IDYES;
std::vector<std::string> boxes;
// Reads boxAnswer at each call, so a test can answer No to one close and Yes to the next.
int AnswerBox(MessageBoxRequest& request)
{
    boxes.push_back(request.mainInstruction);
    return boxAnswer;
}

// The commands a toolbar shows, by name, in order; a list shows under its own name.
QStringList VisibleCommands(QToolBar* bar)
{
    QStringList names;
    for (QAction* action : bar->actions()) {
        if (!action->isVisible())
            continue;
        QWidget* widget = bar->widgetForAction(action);
        // Tool buttons go by the name of their action; another widget, such as a list, goes by its
        // own name if it has one.
        const QString name =
            widget && !widget->objectName().isEmpty() && !qobject_cast<QToolButton*>(widget)
                ? widget->objectName()
                : action->objectName();
        // Drops what has no name on either side.
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QStringList VisibleBodyCommands(CEditorToolbars& bars)
{
    QStringList names;
    for (QToolBar* bar : bars.BodyToolbars())
        names += VisibleCommands(bar);
    return names;
}

// Main toolbar first, then the body's bars in their own order.
std::vector<QToolBar*> AllToolbars(CEditorToolbars& bars)
{
    std::vector<QToolBar*> all{bars.MainToolbar()};
    all.insert(all.end(), bars.BodyToolbars().begin(), bars.BodyToolbars().end());
    return all;
}

// Has no subject, so a window opened on it is titled "Untitled".
CMessage HtmlMessage()
{
    CMessage page;
    page.SetBody("<html><body><p>Hi</p></body></html>", true);
    return page;
}

class EditorWindowTest : public testing::Test {
protected:
    // The hook, the recorded boxes, the answer and the unreadable flag all outlive a single test,
    // so each test starts by resetting them.
    void SetUp() override
    {
        SetMessageBoxHook(&AnswerBox);
        boxes.clear();
        boxAnswer = IDYES;
        TextHtmlEditor::unreadable = false;
    }
    void TearDown() override { SetMessageBoxHook(nullptr); }

    // Asks the action, not its button, so it also works on a window that was never shown.
    static bool Visible(CMessageEditorWindow& window, int id)
    {
        return window.GetToolbars().Action(id)->isVisible();
    }

    // A fixture member, so it outlives the windows that a test creates as locals and that call it.
    RecordingHost host_;
};

// Compares three windows that are initialized but not shown: a stored message, a new broadcast and
// a broadcast with an HTML body.
TEST_F(EditorWindowTest, ModesDecideTheCommandsTheToBoxAndTheTitle)
{
    CMessage followUp;
    followUp.SetTo("$PML=Members");
    followUp.SetSubject("Welcome");
    DataLayer::CMessageInMem holder;
    holder.SetMessage(followUp);
    CEditMessageDialog stored(holder, nullptr, TextEditors());
    stored.Initialize();

    CMessageEditorWindow broadcast(0, &host_, nullptr, TextEditors());
    broadcast.Initialize();

    CMessageEditorWindow html(0, &host_, Composer(HtmlMessage(), Composer::RecipientMailingLists()),
                              nullptr, TextEditors());
    html.Initialize();

    // Save and send exclude each other in these rows. The To box is disabled in all three, and the
    // To button works just where the message is to be sent. The title is the subject, or
    // "Untitled", followed by the format.
    const struct {
        CMessageEditorWindow* window;
        bool save, send, preview, toBox, toButton;
        const char* title;
    } cases[] = {
        {&stored, true, false, false, false, false, "Welcome - Message (Plain Text)"},
        {&broadcast, false, true, true, false, true, "Untitled - Message (Plain Text)"},
        {&html, false, true, true, false, true, "Untitled - Message (HTML)"},
    };
    for (const auto& c : cases) {
        CMessageEditorWindow& window = *c.window;
        SCOPED_TRACE(window.windowTitle().toStdString());
        EXPECT_EQ(Visible(window, EditorCommand::Commit), c.save);
        EXPECT_EQ(Visible(window, EditorCommand::CommitSend), c.send);
        EXPECT_EQ(Visible(window, EditorCommand::TestMailing), c.preview);
        EXPECT_EQ(Child<QLineEdit>(window, "to")->isEnabled(), c.toBox);
        EXPECT_EQ(Child<QPushButton>(window, "toButton")->isEnabled(), c.toButton);
        EXPECT_EQ(window.windowTitle(), c.title);
        const QStringList body = VisibleBodyCommands(window.GetToolbars());
        // Mode 1 is plain text and mode 0 is HTML.
        if (window.GetEditorMode() == 1) {
            EXPECT_EQ(body, QStringList({"ID_CUT", "ID_COPY", "ID_PASTE"}));
        } else {
            // The 3 commands shared with plain text plus 17 for HTML, lists such as the font box
            // included.
            EXPECT_EQ(body.size(), 3 + 17) << "and the HTML-only commands";
        }
        EXPECT_GE(window.minimumWidth(), 620);
        EXPECT_GE(window.minimumHeight(), 400);
    }
    EXPECT_EQ(stored.GetToolbars().Action(EditorCommand::Commit)->iconText(), "Save & Close");
    // Checks the order as well as the set: sending and test mailing must be absent for a stored
    // message.
    EXPECT_EQ(VisibleCommands(stored.GetToolbars().MainToolbar()),
              QStringList({"ID_COMMIT", "ID_NEW_MESSAGE", "ID_OPEN", "ID_SAVE", "ID_ATTACHMENTS",
                           "ID_ADVANCED", "ID_FORMAT"}));
    // With the box disabled, its text tells the user where to choose recipients instead.
    EXPECT_EQ(Child<QLineEdit>(broadcast, "to")->text(),
              "Click the \"To\" button to select recipients of this message...");
}

// Each command button shows a picture (the theme's or our own); the body's bars show only that,
// so the caption must stay reachable as tooltip and accessible name.
TEST_F(EditorWindowTest, EveryToolbarCommandHasAnIconAndKeepsItsCaption)
{
    // Opened on an HTML body, so that the formatting bars are part of the check.
    CMessageEditorWindow window(1, &host_, Composer(HtmlMessage()), nullptr, TextEditors());
    window.Initialize();
    CEditorToolbars& bars = window.GetToolbars();
    int commands = 0;
    for (QToolBar* bar : AllToolbars(bars)) {
        SCOPED_TRACE(bar->objectName().toStdString());
        if (bar != bars.MainToolbar()) {
            EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        }
        for (QAction* action : bar->actions()) {
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            if (!button)
                continue; // a list, a label or a separator
            SCOPED_TRACE(action->objectName().toStdString());
            ++commands;
            // Asks for a drawn pixmap, since an icon object can exist without a picture behind it.
            EXPECT_FALSE(action->icon().pixmap(24, 24).isNull());
            EXPECT_FALSE(action->toolTip().isEmpty());
            EXPECT_FALSE(action->iconText().isEmpty());
            EXPECT_EQ(button->accessibleName(), action->iconText());
        }
    }
    // Main toolbar, editing and HTML bars. The 15 is lower than the 17 in the modes test because
    // lists are skipped here. Visibility is not looked at, so a button hidden in this mode would
    // count too.
    EXPECT_EQ(commands, 8 + 3 + 15);
}

// Every command stays reachable without a toolbar's overflow button, from the window's least
// width to a full 1280-pixel screen, where the body's bars share one row.
TEST_F(EditorWindowTest, TheToolbarsFitTheWindowFromItsLeastWidthOn)
{
    CMessageEditorWindow window(0, &host_, Composer(HtmlMessage()), nullptr, TextEditors());
    // The window has to be shown, as bar positions and widget visibility mean nothing before that.
    ShowActive(window);
    CEditorToolbars& bars = window.GetToolbars();
    for (int width : {window.minimumWidth(), 768, 1280}) {
        SCOPED_TRACE(width);
        window.resize(width, 800);
        // Settles the layout now, including requests the bars have posted while being rearranged;
        // otherwise the old geometry would be measured.
        window.layout()->activate();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // If the window did not take this width, the measurements below would be about another
        // one.
        ASSERT_EQ(window.width(), width);
        std::set<int> bodyRows;
        for (QToolBar* bar : AllToolbars(bars)) {
            SCOPED_TRACE(bar->objectName().toStdString());
            ASSERT_TRUE(bar->isVisible());
            // In window coordinates, because a bar's own position is relative to its parent.
            const QRect place(bar->mapTo(&window, QPoint(0, 0)), bar->size());
            // A bar narrower than its size hint would have to move commands behind its overflow
            // button.
            EXPECT_GE(bar->width(), bar->sizeHint().width());
            EXPECT_TRUE(window.rect().contains(place));
            for (QAction* action : bar->actions()) {
                if (!action->isSeparator() && action->isVisible()) {
                    // The action of a command moved into the overflow stays visible while its
                    // widget is hidden, so both are compared.
                    EXPECT_TRUE(bar->widgetForAction(action)->isVisible())
                        << action->objectName().toStdString();
                }
            }
            // Bars in one row share a top edge, so the number of different values is the number of
            // rows. At 768 pixels either outcome is accepted.
            if (bar != bars.MainToolbar())
                bodyRows.insert(place.y());
        }
        if (width == 1280) {
            EXPECT_EQ(bodyRows.size(), 1u);
        } else if (width == window.minimumWidth()) {
            EXPECT_GT(bodyRows.size(), 1u) << "wrapped";
        }
    }
}

TEST_F(EditorWindowTest, FieldsGroupByFirstCategoryAndGoWhereTheFocusIs)
{
    CMessageEditorWindow window(0, &host_, nullptr, TextEditors());
    ShowActive(window);
    auto* panel = Child<CDataFieldPanel>(window, "dataFieldPanel");
    // The heading line "Insert field" and the two categories.
    ASSERT_EQ(panel->topLevelItemCount(), 3);
    EXPECT_EQ(panel->topLevelItem(0)->text(0), "Insert field");
    EXPECT_EQ(panel->topLevelItem(1)->text(0), "Recipient");
    EXPECT_EQ(panel->topLevelItem(1)->childCount(), 2);
    EXPECT_EQ(panel->topLevelItem(2)->text(0), "Sender");

    auto* subject = Child<QLineEdit>(window, "subject");
    subject->setFocus();
    // setText leaves the cursor at the end, so the field lands after "Hello ".
    subject->setText("Hello ");
    panel->ClickField(0);
    EXPECT_EQ(subject->text(), "Hello $(First-Name)");
    // The title follows the subject, even when a field is inserted and not typed.
    EXPECT_EQ(window.windowTitle(), "Hello $(First-Name) - Message (Plain Text)");

    window.GetTextEditor()->setFocus();
    // With the focus moved, the same panel must write to the body; the subject is checked again
    // further down.
    panel->ClickField(3);
    EXPECT_EQ(window.GetTextEditor()->toPlainText(), "$(Date)");

    // Answering No must keep the window open and leave the host untold; the Yes that follows
    // closes it and tells the host once.
    boxAnswer = IDNO;
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(boxes, std::vector<std::string>{"Close this window?"});
    EXPECT_EQ(subject->text(), "Hello $(First-Name)");
    EXPECT_EQ(host_.closes, 0);
    boxAnswer = IDYES;
    window.close();
    EXPECT_EQ(host_.closes, 1);
}

TEST_F(EditorWindowTest, TheEditDialogSavesIntoTheHolderWithItsFixedRecipient)
{
    CMessage stored;
    // A recipient set from outside, which must come back from the commit exactly as it went in.
    stored.SetTo("$PML=Members");
    stored.SetFrom("club@example.org");
    stored.SetBody("Dear member", false);
    // Declared before the dialog, so it is destroyed after it; the dialog saves into this holder.
    DataLayer::CMessageInMem holder;
    holder.SetMessage(stored);
    CEditMessageDialog dialog(holder, nullptr, TextEditors());
    dialog.Initialize();
    // The dialog has no host to ask for fields, so it is compared with the common set, by count.
    EXPECT_EQ(dialog.GetDataFields()->GetCount(), MakeCommonDataFields()->GetCount());
    // Called without running the dialog; the result is still set and can be read afterwards.
    dialog.Commit();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(holder.IsModified());
    EXPECT_EQ(holder.GetMessage().GetTo(), "$PML=Members");
    EXPECT_EQ(holder.GetMessage().GetPlainText(), "Dear member");
}

TEST_F(EditorWindowTest, ABodyThatCannotBeReadBackStopsTheCommit)
{
    CMessage page;
    page.SetBody("<html><body><p>Old body</p></body></html>", true);
    Composer composer(page);
    // Recipient and sender are filled in, so the unreadable body is what stops the first commit.
    // The second goes through with the same data.
    composer.SetRecipient(Composer::RecipientEmailAddressList("ann@example.org"));
    composer.SetFrom("club@example.org");
    CMessageEditorWindow window(0, &host_, composer, nullptr, TextEditors());
    window.Initialize();
    auto* editor = dynamic_cast<TextHtmlEditor*>(window.GetHtmlEditor());
    ASSERT_NE(editor, nullptr);
    // Stands for an edit by the user that the composer does not know about yet.
    editor->html = "<html><body><p>New body</p></body></html>";

    TextHtmlEditor::unreadable = true;
    window.Commit();
    EXPECT_EQ(host_.commits, 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"The message could not be saved."});
    // The failed read must not empty or replace the body the composer already holds.
    EXPECT_NE(window.GetComposer().GetBody().find("Old body"), std::string::npos);

    // Same window, second try: the failure must leave it usable and the edit intact.
    TextHtmlEditor::unreadable = false;
    window.Commit();
    EXPECT_EQ(host_.commits, 1);
    EXPECT_NE(window.GetComposer().GetBody().find("New body"), std::string::npos);
}

// A fragment typed on the way to an address (the keyboard then goes to another box) is not
// offered again; the addresses a message is saved with are.
TEST_F(EditorWindowTest, OnlyTheAddressesAMessageIsSavedWithAreOfferedAgain)
{
    // The history is shared by all address boxes in the process, so it is cleared here and again
    // at the end.
    CAddressEdit::ClearHistory();
    Composer composer(HtmlMessage());
    composer.SetRecipient(Composer::RecipientEmailAddressList("ann@example.org"));
    CMessageEditorWindow window(0, &host_, composer, nullptr, TextEditors());
    ShowActive(window);
    auto* from = Child<CAddressEdit>(window, "from");
    from->setFocus();
    // Sends real key presses, and the focus change after them ends the typing as a user would.
    QTest::keyClicks(from, "Gar");
    Child<QLineEdit>(window, "subject")->setFocus();
    EXPECT_EQ(CAddressEdit::GetHistory(), std::vector<std::string>{});

    // Replaces the fragment "Gar", so that the commit sees a complete address.
    from->setText("Garden News <garden@example.test>");
    window.Commit();
    EXPECT_EQ(host_.commits, 1);
    // Both the recipient and the sender are remembered, in that order.
    EXPECT_EQ(CAddressEdit::GetHistory(),
              (std::vector<std::string>{"ann@example.org", "Garden News <garden@example.test>"}));
    CAddressEdit::ClearHistory();
}

TEST_F(EditorWindowTest, ThePlaceIsRestoredOnlyWhenAllFourKeysAreSaved)
{
    // Writes the four keys together, so each half of the test starts from a complete set.
    const auto save = [](int left, int top, int width, int height) {
        WriteIniInt(left, "Message Editor", "Left");
        WriteIniInt(top, "Message Editor", "Top");
        WriteIniInt(width, "Message Editor", "Width");
        WriteIniInt(height, "Message Editor", "Height");
    };
    save(40, 30, 900, 700);
    {
        CMessageEditorWindow window(0, &host_, nullptr, TextEditors());
        window.Initialize();
        EXPECT_EQ(window.size(), QSize(900, 700));
        EXPECT_EQ(window.pos(), QPoint(40, 30));
        // Changed before the block ends, because the window stores its size when destroyed; 800
        // must then replace 900.
        window.resize(800, 600);
    }
    EXPECT_EQ(ReadIniInt("Message Editor", "Width", 0), 800) << "stored when it goes";
    // Left, top and height are usable and the width is not. That alone must keep the position 40,
    // 30 from being applied.
    save(40, 30, -32000, 700);
    // With a key missing the screen decides: tall enough for a page of text.
    CMessageEditorWindow window(0, &host_, nullptr, TextEditors());
    window.Initialize();
    const QRect area = window.screen()->availableGeometry();
    // Nine tenths of the free screen height: 900 on a screen with 1000 available. One pixel either
    // way is allowed for rounding.
    EXPECT_NEAR(window.height(), area.height() * 9 / 10, 1);
    EXPECT_GE(window.width(), window.minimumWidth());
    EXPECT_NE(window.pos(), QPoint(40, 30));
}

// Takes its lists from the shared fixture and not from EditorWindowTest, so message boxes are not
// answered here.
class EditorRecipientsTest : public deliverytest::ListsFixture {};

TEST_F(EditorRecipientsTest, ToChoosesListsAndANewBroadcastKeepsToActiveMembers)
{
    const DataLayer::CMailingList news = NewList("News");
    // A second list that stays unticked, to show that the choice is passed on and not simply every
    // list.
    NewList("Sales");
    RecordingHost host;
    CMessageEditorWindow window(0, &host, nullptr, TextEditors());
    // Given before Initialize(), as the window has no lists of its own to offer.
    window.SetMailingLists(&lists_);
    window.Initialize();
    Child<QLineEdit>(window, "subject")->setText("Spring news");
    // Queued before the click on To, which does not return until the recipients dialog is closed.
    // The timer fires inside that dialog's event loop, ticks "News" and presses OK.
    QTimer::singleShot(0, &window, [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Other top-level windows exist, the editor among them, so the dialog is picked by
            // name and visibility.
            if (top->objectName() != "recipientsDialog" || !top->isVisible())
                continue;
            auto* lists = top->findChild<QListWidget*>("mailingLists");
            lists->findItems("News", Qt::MatchExactly).front()->setCheckState(Qt::Checked);
            top->findChild<QPushButton*>("ok")->click();
        }
    });
    Child<QPushButton>(window, "toButton")->click();

    // A general wording, not the names of the lists chosen.
    EXPECT_EQ(Child<QLineEdit>(window, "to")->text(), "Subscribers.");
    EXPECT_EQ(Child<QLineEdit>(window, "subject")->text(), "Spring news") << "stored first";
    std::unique_ptr<Composer::Recipient> recipient = window.GetComposer().ParseRecipient();
    // The recipient comes back as its base type; the cast shows that it is a choice of lists and
    // not an address.
    auto* chosen = dynamic_cast<Composer::RecipientMailingLists*>(recipient.get());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetTarget().GetListGuids(), std::vector<std::string>{news.GetGuid()});
    const auto& conditions = chosen->GetTarget().GetFilter().GetConditions();
    // Nobody set a filter in the dialog, so this single condition is the one a new broadcast adds
    // by itself.
    ASSERT_EQ(conditions.size(), 1u);
    EXPECT_EQ(conditions[0].get<0>().GetColumnExpression(), "is_active");
}

} // namespace

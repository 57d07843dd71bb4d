// The main window offscreen: status panes and commands driven by engine codes, its placement in
// the "Layout" settings, and the question before it ends the program.
#include "datalayer/CMailingList.h"
#include "engine/TemplateRepository.h"
#include "gui/mainframe/CMainFrame.h"
#include "gui/mainframe/CNewItemDialog.h"
#include "gui/mainframe/MainFrameCommands.h"
#include "support/TestSupport.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "../controls/HostileTexts.h"
#include "../controls/WidgetTesting.h"

#include <QAction>
#include <QApplication>
#include <QCommandLinkButton>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps one QApplication for all tests of the program and ends it before the statics are
// destroyed.
class QtEnvironment : public testing::Environment {
public:
    void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

private:
    // Declared before application_, which goes on using the count and the name array until it is
    // destroyed.
    int argc_ = 1;
    char name_[16] = "pursuivo-test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new QtEnvironment);

// Requests are copied whole, so a test can check their number and text after the box has been
// answered. File scope is needed because the hook is a plain function.
std::vector<MessageBoxRequest> shownBoxes;
int boxAnswer = IDNO;

int AnswerBox(MessageBoxRequest& request)
{
    shownBoxes.push_back(request);
    return boxAnswer;
}

// Starts each test from the same layout settings, with an empty list store and hooks that count
// instead of act. Settings and hooks are to be set before MakeFrame, which hands them to the
// window.
class MainFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        // These values stand for a window that has no saved place yet. A test that wants one
        // restored writes its own Left and Top.
        for (const SettingDescriptor* key : {&Settings::Layout::Left, &Settings::Layout::Top})
            SetSettingInt(-32000, *key);
        SetSettingInt(620, Settings::Layout::Width);
        SetSettingInt(400, Settings::Layout::Height);
        SetSettingInt(200, Settings::Layout::SplitterPos);
        SetSettingInt(1, Settings::General::SaveLayout);
        shownBoxes.clear();
        SetMessageBoxHook(&AnswerBox);
        // Both hooks go through this when they are called, so they count into and read from the
        // running test's members.
        hooks_.stopEngine = [this] { ++stops_; };
        hooks_.openEditorWindowCount = [this] { return openEditors_; };
    }
    void TearDown() override { SetMessageBoxHook(nullptr); }

    // The caller holds the window in a local variable, so it is destroyed before the lists and
    // hooks of the fixture that it works with.
    std::unique_ptr<CMainFrame> MakeFrame()
    {
        return std::make_unique<CMainFrame>(ApplicationServices{}, hooks_, lists_);
    }
    static QString Pane(CMainFrame& frame, const char* name)
    {
        return frame.findChild<QLabel*>(name)->text();
    }

    // lists_ is given templates_ and both have their files in folder_, so they are built in this
    // order and destroyed in reverse.
    std::filesystem::path folder_ = testsupport::MakeScratchFolder("frame");
    TemplateRepository templates_{folder_ / "messages.db3"};
    DataLayer::CMailingLists lists_{folder_ / "LISTS.CST", false, &templates_, nullptr};
    MainFrameHooks hooks_;
    int stops_ = 0;
    int openEditors_ = 0;
};

// Feeds the window engine codes by hand, with no engine behind it, and checks after each stage
// which texts and commands they leave.
TEST_F(MainFrameTest, StatusCodesDrivePanesTimerAndCommands)
{
    auto frame = MakeFrame();
    using namespace MainFrameCommand;
    EXPECT_TRUE(frame->Command(Start)->isEnabled());
    EXPECT_FALSE(frame->Command(Stop)->isEnabled());
    // Plays a cycle: code 11 comes twice and code 13 carries a count of 3, which the closing code
    // 6 sums up as 2 received and 3 deleted.
    for (auto [code, count] : {std::pair{2, 0}, {11, 0}, {11, 0}, {5, 0}, {13, 3}, {6, 0}})
        frame->ShowServerStatus(code, count);
    EXPECT_EQ(Pane(*frame, "messagePane"), "Done. Received: 2. Deleted: 3.");
    EXPECT_EQ(Pane(*frame, "statusPane"), "");
    // The end of a cycle is not the end of the engine, so Stop is still offered and Start is not.
    EXPECT_FALSE(frame->Command(Start)->isEnabled());
    EXPECT_TRUE(frame->Command(Stop)->isEnabled());
    // Send/Receive needs lists as well as an idle engine; this frame's list is empty.
    frame->ShowServerStatus(7, 0);
    EXPECT_FALSE(frame->Command(SendReceive)->isEnabled());

    auto* timer = frame->findChild<QTimer*>("summaryTimer");
    ASSERT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5000);
    // Called directly instead of waiting out the five seconds. It clears the summary and stops the
    // timer.
    frame->OnSummaryTimer();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(Pane(*frame, "messagePane"), "Ready");

    // A code the window does not know throws and must leave both panes as they were.
    EXPECT_THROW(frame->ShowServerStatus(15, 0), CZqkException);
    EXPECT_EQ(Pane(*frame, "messagePane"), "Ready");
    EXPECT_EQ(Pane(*frame, "statusPane"), "");

    // Code 9 brings the commands back to where they were before the first code: Start on, Stop
    // off.
    frame->ShowServerStatus(9, 0);
    EXPECT_EQ(Pane(*frame, "statusPane"), "Stopped.");
    EXPECT_TRUE(frame->Command(Start)->isEnabled());
    EXPECT_FALSE(frame->Command(Stop)->isEnabled());
}

// A cycle's error quotes servers and files: the status bar shows one line of it as it reads, the
// error's tooltip a screenful, and neither loads a picture the error names.
TEST_F(MainFrameTest, ACycleErrorShowsAsItReadsInTheStatusBarAndItsTooltip)
{
    // The texts are built with this path, so one that is taken for markup could make Qt open it.
    // Zero readers at the end means that nothing did.
    FifoWatch picture;
    auto frame = MakeFrame();
    frame->show();
    auto* icon = frame->findChild<QLabel*>("cycleErrorIcon");
    for (const HostileText& hostile : HostileTexts(picture.Path())) {
        SCOPED_TRACE(hostile.name);
        frame->ShowServerStatus(1, 0);
        // The error has to be logged between the codes 1 and 6 to belong to the cycle. The timer
        // call then ends the summary and lets the failure text be seen.
        frame->NoteLoggedError(hostile.text);
        frame->ShowServerStatus(6, 0);
        frame->OnSummaryTimer();
        const std::string pane = Pane(*frame, "messagePane").toStdString();
        const std::string whole = "Mail cycle failed: " + hostile.shown;
        // The limit counts UTF-8 bytes and includes the introductory words. A longer text is cut
        // and ends in an ellipsis.
        if (whole.size() <= 200) {
            EXPECT_EQ(pane, whole);
        } else {
            // The ellipsis takes three bytes, which the next line cuts off before comparing the
            // rest with the start of the full text. Going on without it could make that
            // subtraction wrap around on a short pane.
            ASSERT_TRUE(pane.ends_with("\u2026"));
            EXPECT_TRUE(whole.starts_with(pane.substr(0, pane.size() - 3)));
        }
        // Reads the tooltip as rich text, the way Qt shows it, and turns it back into plain text;
        // any markup in the error that was not escaped would be missing or changed.
        QTextDocument tip;
        tip.setHtml(icon->toolTip());
        EXPECT_EQ(tip.toPlainText().toStdString(), hostile.shown);
        // Shows and paints the tooltip for real, because a picture would be loaded at that point
        // and not when the text is set.
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), icon->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(icon, &hover);
        frame->grab();
        EXPECT_EQ(PaintShownToolTips(), 1);
    }
    EXPECT_EQ(frame->findChild<QLabel*>("messagePane")->textFormat(), Qt::PlainText);
    EXPECT_EQ(picture.Readers(), 0);
}

// SetUp stores a size of 620 by 400 but no place, so this also shows that a saved size alone is
// not used.
TEST_F(MainFrameTest, FirstStartOpensCentredWithDefaultSplitter)
{
    auto frame = MakeFrame();
    frame->RestoreLayout();
    frame->show();
    QApplication::processEvents();
    // Two thirds of the screen's free area: a fixed first size is a stamp on a large screen.
    const QRect area = frame->screen()->availableGeometry();
    // One pixel is allowed for the rounding of the division by three.
    EXPECT_NEAR(frame->width(), area.width() * 2 / 3, 1);
    EXPECT_NEAR(frame->height(), area.height() * 2 / 3, 1);
    // Centred up to the window frame's few pixels.
    EXPECT_LE((frame->geometry().center() - area.center()).manhattanLength(), 6);
    EXPECT_EQ(frame->findChild<QSplitter*>("splitter")->sizes().value(0), 200);
}

// Each state starts from the same saved rectangle, is shown, and is saved again. The expected 500
// by 300 would be lost if a minimised or maximised window wrote its own size.
TEST_F(MainFrameTest, SavedStateAndRectangleFollowTheWindowState)
{
    SetSettingInt(30, Settings::Layout::Left);
    SetSettingInt(40, Settings::Layout::Top);
    SetSettingInt(500, Settings::Layout::Width);
    SetSettingInt(300, Settings::Layout::Height);
    struct Case {
        const char* name;
        void (QWidget::*show)();
        int state;
    };
    for (const Case& c :
         {Case{"normal", &QWidget::showNormal, 1}, Case{"minimised", &QWidget::showMinimized, 0},
          Case{"maximised", &QWidget::showMaximized, 3}}) {
        SCOPED_TRACE(c.name);
        auto frame = MakeFrame();
        frame->RestoreLayout();
        (frame.get()->*c.show)();
        // Lets the change of window state arrive before SaveLayout reads it.
        QApplication::processEvents();
        frame->SaveLayout();
        EXPECT_EQ(GetSettingInt(Settings::Layout::State), c.state);
        // Only a normal window stores its rectangle; the others keep the earlier one.
        EXPECT_EQ(GetSettingInt(Settings::Layout::Width), 500);
        EXPECT_EQ(GetSettingInt(Settings::Layout::Height), 300);
    }
}

// Minimising to the tray is switched on, but without a tray a hidden window could not be brought
// back, so it has to stay visible.
TEST_F(MainFrameTest, MinimisingWithoutATrayKeepsTheWindow)
{
    SetSettingInt(1, Settings::Execution::MinimizeToTray);
    auto frame = MakeFrame();
    frame->show();
    frame->showMinimized();
    QApplication::processEvents();
    // A second turn handles what the first one may have posted, so a delayed hide would be seen as
    // well.
    QApplication::processEvents();
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(MainFrameTest, TrayOpenBringsBackAHiddenWindowAndItsEditors)
{
    std::vector<bool> editorShows;
    // Set before the window is made, since MakeFrame passes the hooks on.
    hooks_.showEditorWindows = [&](bool show) { editorShows.push_back(show); };
    auto frame = MakeFrame();
    frame->hide();
    frame->OpenFromTray();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());
    // The editors are asked to show exactly once; a further call, or one that hides them, would
    // change the vector.
    EXPECT_EQ(editorShows, std::vector<bool>{true});
}

TEST_F(MainFrameTest, FocusGoesOnToTheViewThatShowsTheLists)
{
    auto frame = MakeFrame();
    CMailListView& lists = frame->ListView();
    frame->show();
    frame->activateWindow();
    // Activation arrives through events and may take several turns; the limit of 20 keeps the test
    // from hanging where it never comes.
    for (int turn = 0; turn < 20 && !frame->isActiveWindow(); ++turn)
        QApplication::processEvents();
    // Without an active window there is no focus widget, and all checks below would fail for that
    // reason alone.
    ASSERT_TRUE(frame->isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), lists.IconView()) << "the first activation";

    // The view command moves the focus with the rows; focus given to the frame lands there too.
    frame->Command(MainFrameCommand::Details)->trigger();
    EXPECT_EQ(QApplication::focusWidget(), lists.DetailsView());
    // Moves the focus away first, so that the next line shows the window passing it on and not
    // merely leaving it where it was.
    frame->findChild<QWidget*>("statusView")->setFocus();
    frame->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), lists.DetailsView());
    frame->Command(MainFrameCommand::LargeIcons)->trigger();
    EXPECT_EQ(QApplication::focusWidget(), lists.IconView());
}

// A No leaves the window open and the engine running, a Yes does both: closes and stops once. Open
// editors only add a second paragraph to the note.
TEST_F(MainFrameTest, CloseAsksAndStopsTheEngineOnlyOnYes)
{
    struct Case {
        int editors;
        int answer;
        const char* note;
        bool closes;
    };
    for (const Case& c : {Case{0, IDNO, "Note: All mail processing will stop.", false},
                          Case{2, IDNO,
                               "Note: All mail processing will stop.\n\nYou have open message "
                               "editor window (s).",
                               false},
                          Case{0, IDYES, "Note: All mail processing will stop.", true}}) {
        SCOPED_TRACE(c.answer);
        openEditors_ = c.editors;
        boxAnswer = c.answer;
        shownBoxes.clear();
        stops_ = 0;
        auto frame = MakeFrame();
        frame->show();
        // QWidget::close returns whether the window accepted the close, so a No has to come back
        // as false.
        EXPECT_EQ(frame->close(), c.closes);
        ASSERT_EQ(shownBoxes.size(), 1u);
        EXPECT_EQ(shownBoxes[0].mainInstruction, "Exit the program?");
        EXPECT_EQ(shownBoxes[0].content, c.note);
        EXPECT_EQ(stops_, c.closes ? 1 : 0);
        EXPECT_EQ(frame->isVisible(), !c.closes);
    }
}

TEST_F(MainFrameTest, NewOffersTheListKindsAndTheBroadcastAndRefusesOkWithoutAChoice)
{
    std::vector<std::string> offered;
    bool composed = false;
    // Overwritten by every command the window passes on, so it tells only whether the latest one
    // was Compose.
    hooks_.runAppCommand = [&](int command) { composed = command == MainFrameCommand::Compose; };
    auto frame = MakeFrame();
    // Takes the place of running the dialog modally: it works on the real dialog and returns
    // whether it was accepted.
    frame->SetNewDialogRunner([&](CNewItemDialog& dialog) {
        for (auto* link : dialog.findChildren<QCommandLinkButton*>(QRegularExpression("^newItem")))
            offered.push_back(link->text().toStdString());
        // A click on an item both chooses and accepts, so the result is set without pressing OK.
        dialog.findChild<QCommandLinkButton*>("newItem2")->click();
        return dialog.result() == QDialog::Accepted;
    });
    frame->RunCommand(MainFrameCommand::New);
    EXPECT_EQ(offered,
              (std::vector<std::string>{"Autoresponder", "Mailing List / Follow-up Machine",
                                        "Message to Subscribers"}));
    EXPECT_TRUE(composed) << "the broadcast item composes";

    // Stands for OK pressed at once, with nothing clicked.
    frame->SetNewDialogRunner([](CNewItemDialog&) { return true; });
    frame->RunCommand(MainFrameCommand::New); // the first kind is preselected
    frame->SetNewDialogRunner([](CNewItemDialog& dialog) {
        dialog.OnLinkClicked(CNewItemDialog::KindsGroup, 5); // no such item: nothing chosen
        return true;
    });
    // Accepting without a valid choice throws, where the untouched dialog before it went through
    // with its preselected kind.
    EXPECT_THROW(frame->RunCommand(MainFrameCommand::New), CZqkException);
}

} // namespace

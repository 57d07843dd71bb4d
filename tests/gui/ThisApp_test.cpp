// The application object inside the test process: what escapes an event handler is shown and
// the event loop goes on, and log lines reach the registered sinks by level.
#include "controls/DialogHelp.h"
#include "datalayer/CMailingList.h"
#include "engine/TemplateRepository.h"
#include "gui/help/CHelpWindow.h"
#include "gui/help/HelpService.h"
#include "gui/help/HelpTopics.h"
#include "gui/mainframe/CMainFrame.h"
#include "gui/options/OptionsDialog.h"
#include "gui/shell/ThisApp.h"
#include "gui/status/LogLineSinks.h"
#include "memberdaemon/BannedContentStore.h"
#include "memberdaemon/BlockedAddressMapper.h"
#include "support/TestSupport.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// The process's application object, without its start-up.
class ThisAppEnvironment : public testing::Environment {
public:
    void SetUp() override { application_ = new CThisApp(argc_, argv_, ApplicationSetup{}); }
    void TearDown() override { delete application_; }

private:
    int argc_ = 1;
    char name_[16] = "pursuivo-test";
    char* argv_[2] = {name_, nullptr};
    CThisApp* application_ = nullptr;
};

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new ThisAppEnvironment);

std::vector<MessageBoxRequest> shownBoxes;

int RecordBox(MessageBoxRequest& request)
{
    shownBoxes.push_back(request);
    return IDOK;
}

class ThrowingObject : public QObject {
public:
    explicit ThrowingObject(std::function<void()> thrower) : thrower_(std::move(thrower)) {}
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            thrower_();
        ++handled_;
        return true;
    }
    int handled_ = 0;

private:
    std::function<void()> thrower_;
};

struct EscapeCase {
    const char* name;
    std::function<void()> thrower;
    std::string mainInstruction;
    std::string content;
};

class EventHandlerEscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EventHandlerEscapeTest, IsShownAndTheLoopGoesOn)
{
    SetMessageBoxHook(&RecordBox);
    shownBoxes.clear();
    ThrowingObject object(GetParam().thrower);
    QEvent failing(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&object, &failing));
    QEvent next(QEvent::Type(QEvent::User + 1));
    EXPECT_TRUE(QCoreApplication::sendEvent(&object, &next));
    SetMessageBoxHook(nullptr);

    EXPECT_EQ(object.handled_, 1) << "the next event is handled";
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].mainInstruction, GetParam().mainInstruction);
    EXPECT_EQ(shownBoxes[0].content, GetParam().content);
    EXPECT_EQ(shownBoxes[0].flags, MB_ICONERROR);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventHandlerEscapeTest,
    testing::Values(
        EscapeCase{"StandardException", [] { throw std::runtime_error("Out of paper"); },
                   "An error occurred.", "Out of paper"},
        EscapeCase{"UserFacingError", [] { ThrowZqkException("Disk full", ENOSPC); },
                   "Disk full : (0x1c) No space left on device", ""},
        EscapeCase{"UserFacingErrorWithoutText", [] { ThrowZqkException("", 0); },
                   "Internal application error.", ""},
        EscapeCase{"AnythingElse", [] { throw 42; }, "Internal application error.", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The application installs the help of dialogs: a Help button opens its dialog's topic page, or
// the contents when the dialog has no topic.
TEST(DialogHelpOfTheApplication, AHelpButtonOpensItsDialogsTopicPage)
{
    std::vector<QUrl> opened;
    SetHelpUrlOpener([&](const QUrl& url, const std::function<void()>&) { opened.push_back(url); });
    const std::pair<int, const char*> cases[] = {{164, "help/IDD_FORWARDOPTIONS.htm"},
                                                 {417, "help/IDD_DOWNLOAD_SAMPLE_MESSAGE.htm"},
                                                 {205, "help/index.htm"}};
    for (const auto& [dialogId, page] : cases) {
        QDialog dialog;
        QPushButton* help = MakeHelpButton(&dialog, dialogId);
        ASSERT_TRUE(help->isEnabled()) << dialogId;
        help->click();
        ASSERT_EQ(opened.size(), 1u) << dialogId;
        EXPECT_TRUE(opened[0].isLocalFile());
        EXPECT_TRUE(opened[0].path().endsWith(page)) << opened[0].path().toStdString();
        opened.clear();
    }
    SetHelpUrlOpener(nullptr);
}

// Help opens from the program: a dialog's Help button and F1, and F1 in the main window, open
// that window's topic page in the browser when one opens it, else in the program's own help window.
// The pages beside the program, as the build writes them.
void WriteHelpPagesBesideTheProgram()
{
    const QString folder = QString::fromStdString(HelpFolder().string());
    ASSERT_EQ(QProcess::execute(PURSUIVO_MAKE_HELP_PAGES, {PURSUIVO_HELP_TEXTS, folder}), 0);
}

class HelpFromTheProgramTest : public testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { WriteHelpPagesBesideTheProgram(); }
    void SetUp() override
    {
        SetHelpUrlOpener([this](const QUrl& page, const std::function<void()>& failed) {
            browserPages_.push_back(page);
            if (!GetParam())
                failed();
        });
    }
    void TearDown() override
    {
        SetHelpUrlOpener(nullptr);
        if (QWidget* window = App().HelpWindow())
            window->hide();
    }
    static CThisApp& App() { return *static_cast<CThisApp*>(QCoreApplication::instance()); }
    static void Activate(QWidget& window)
    {
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }

    // The page went to the browser, and showed in the help window only when the browser failed.
    void ExpectShown(const std::string& page)
    {
        ASSERT_EQ(browserPages_.size(), 1u);
        EXPECT_EQ(browserPages_[0].toLocalFile().toStdString(), (HelpFolder() / page).string());
        browserPages_.clear();
        auto* window = static_cast<CHelpWindow*>(App().HelpWindow());
        if (GetParam()) {
            EXPECT_TRUE(!window || !window->isVisible()) << "the browser showed it";
            return;
        }
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->Browser()->source().toLocalFile().toStdString(),
                  (HelpFolder() / page).string());
        EXPECT_FALSE(window->Browser()->documentTitle().isEmpty()) << "the page loaded";
        window->hide();
    }

    std::vector<QUrl> browserPages_;
};

TEST_P(HelpFromTheProgramTest, HelpButtonAndF1OfADialogOpenItsTopic)
{
    QDialog dialog;
    dialog.setObjectName("forwardOptions");
    MakeHelpButton(&dialog, 164)->click();
    ExpectShown("IDD_FORWARDOPTIONS.htm");
    Activate(dialog);
    QTest::keyClick(&dialog, Qt::Key_F1);
    ExpectShown("IDD_FORWARDOPTIONS.htm");
}

TEST_P(HelpFromTheProgramTest, F1InTheMainWindowOpensItsTopic)
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("frame");
    TemplateRepository templates(folder / "messages.db3");
    DataLayer::CMailingLists lists(folder / "LISTS.CST", false, &templates, nullptr);
    CMainFrame frame(ApplicationServices{}, MainFrameHooks{}, lists);
    Activate(frame);
    QTest::keyClick(&frame, Qt::Key_F1);
    ExpectShown("IDR_MAINFRAME.htm");
}

INSTANTIATE_TEST_SUITE_P(Browser, HelpFromTheProgramTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Opens" : "Fails"; });

// Without a test's browser the desktop's opens the page: xdg-open. When it is missing, or finds no
// browser (it exits with 3), the page shows in the help window.
TEST(DesktopBrowserHelp, NoBrowserShowsThePageInTheHelpWindow)
{
    struct Case {
        const char* name;
        const char* xdgOpen; // its script, or null when there is none
    };
    WriteHelpPagesBesideTheProgram();
    const QByteArray path = qgetenv("PATH");
    for (const Case& c : {Case{"no xdg-open", nullptr},
                          Case{"xdg-open without a browser", "#!/bin/sh\nexit 3\n"}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path bin = testsupport::MakeScratchFolder("bin");
        if (c.xdgOpen) {
            std::ofstream(bin / "xdg-open") << c.xdgOpen;
            std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        }
        qputenv("PATH", QByteArray::fromStdString(bin.string()));
        auto& app = *static_cast<CThisApp*>(QCoreApplication::instance());
        if (app.HelpWindow())
            app.HelpWindow()->hide();
        WinHelp(kDialogContext + 401);
        QDeadlineTimer deadline(30000);
        while (!(app.HelpWindow() && app.HelpWindow()->isVisible()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        qputenv("PATH", path);
        ASSERT_TRUE(app.HelpWindow() && app.HelpWindow()->isVisible());
        EXPECT_TRUE(static_cast<CHelpWindow*>(app.HelpWindow())
                        ->Browser()
                        ->source()
                        .toLocalFile()
                        .endsWith("help/IDD_OUTGOING_MAIL_ACCOUNT.htm"));
        app.HelpWindow()->hide();
    }
}

// A modal dialog blocks every window but its own: help shown while one is open belongs to that
// dialog (its transient window), and when the dialog ends the help window stays open, standing
// alone again.
TEST(HelpWindowOverADialog, BelongsToTheModalDialogWhileItIsOpenAndOutlivesIt)
{
    auto& app = *static_cast<CThisApp*>(QCoreApplication::instance());
    const std::filesystem::path page = testsupport::MakeScratchFolder("modalhelp") / "page.htm";
    std::ofstream(page) << "<html><head><title>Help</title></head><body>Read me.</body></html>";
    QPointer<QWidget> help;
    {
        QDialog dialog;
        QTimer::singleShot(0, &dialog, [&] {
            app.ShowHelpTopic(QString::fromStdString(page.string()));
            help = app.HelpWindow();
            ASSERT_NE(help, nullptr);
            EXPECT_EQ(help->windowHandle()->transientParent(), dialog.windowHandle());
            EXPECT_TRUE(help->isWindow());
            EXPECT_TRUE(help->isVisible());
            dialog.reject();
        });
        dialog.exec();
    }
    ASSERT_FALSE(help.isNull()) << "the help window went with the dialog";
    EXPECT_EQ(help->windowHandle()->transientParent(), nullptr);
    EXPECT_TRUE(help->isVisible());
    help->hide();
}

// Counts the times a modal window blocked the window it watches.
class BlockedCount : public QObject {
public:
    int times = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        times += event->type() == QEvent::WindowBlocked;
        return false;
    }
};

// Help open before modal dialogs open is blocked by none of them: it passes to each as it shows,
// a dialog over a dialog too, and back as each closes, keeping its place and page.
TEST(HelpWindowOverADialog, OpenBeforeTheDialogsIsBlockedByNone)
{
    auto& app = *static_cast<CThisApp*>(QCoreApplication::instance());
    const std::filesystem::path page = testsupport::MakeScratchFolder("openhelp") / "page.htm";
    std::ofstream(page) << "<html><head><title>Help</title></head><body>Read me.</body></html>";
    app.ShowHelpTopic(QString::fromStdString(page.string()));
    QPointer<QWidget> help = app.HelpWindow();
    ASSERT_NE(help, nullptr);
    const QRect place = help->geometry();
    QWindow* const helpWindow = help->windowHandle();
    BlockedCount blocked;
    helpWindow->installEventFilter(&blocked);
    {
        QDialog options;
        QDialog inner(&options);
        QTimer::singleShot(0, &options, [&] {
            EXPECT_EQ(helpWindow->transientParent(), options.windowHandle());
            QTimer::singleShot(0, &inner, [&] {
                EXPECT_EQ(helpWindow->transientParent(), inner.windowHandle());
                inner.reject();
            });
            inner.exec();
            EXPECT_EQ(helpWindow->transientParent(), options.windowHandle());
            options.reject();
        });
        options.exec();
    }
    EXPECT_EQ(blocked.times, 0);
    EXPECT_EQ(helpWindow->transientParent(), nullptr);
    EXPECT_EQ(help->geometry(), place);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(
        static_cast<CHelpWindow*>(help.data())->Browser()->source().toLocalFile().toStdString(),
        page.string());
    help->hide();
}

// The help window opens where and as large as it was saved. Asked for from a modal dialog, it
// stays there unless it would hide the dialog; then it goes beside it, keeping its size.
TEST(HelpWindowPlace, OpensWhereItWasAndMovesBesideADialogOnlyWhereItWouldHideIt)
{
    struct Case {
        const char* name;
        QRect saved;
        bool moves;
    };
    // The test's screen is 800 pixels wide: room on the dialog's right.
    const QRect dialogPlace(100, 200, 300, 200);
    for (const Case& c : {Case{"clear of the dialog", QRect(450, 100, 320, 240), false},
                          Case{"over the dialog", QRect(150, 150, 320, 240), true}}) {
        SCOPED_TRACE(c.name);
        using namespace Settings::HelpWindow;
        SetSettingInt(c.saved.x(), Left);
        SetSettingInt(c.saved.y(), Top);
        SetSettingInt(c.saved.width(), Width);
        SetSettingInt(c.saved.height(), Height);
        CHelpWindow help;
        EXPECT_EQ(help.geometry(), c.saved);
        QDialog dialog;
        dialog.setGeometry(dialogPlace);
        QTimer::singleShot(0, &dialog, [&] {
            help.ShowInFront();
            dialog.reject();
        });
        dialog.exec();
        EXPECT_EQ(help.size(), c.saved.size());
        EXPECT_EQ(help.geometry() != c.saved, c.moves);
        EXPECT_FALSE(help.frameGeometry().intersects(dialog.frameGeometry()));
        EXPECT_EQ(help.windowTitle(), "Pursuivo Help");
    }
}

// A report goes where help goes: to the browser, and when none shows it, into the help window,
// which keeps its own caption.
TEST(ShownReports, NoBrowserShowsTheReportInTheHelpWindow)
{
    auto& app = *static_cast<CThisApp*>(QCoreApplication::instance());
    std::vector<QUrl> browser;
    SetHelpUrlOpener([&](const QUrl& page, const std::function<void()>& failed) {
        browser.push_back(page);
        failed();
    });
    const std::filesystem::path report = testsupport::MakeScratchFolder("report") / "1.html";
    std::ofstream(report) << "<html><head><title>Pursuivo Report</title></head><body><table>"
                             "<tr><td>ann@example.com</td></tr></table></body></html>";
    OpenHtmlPage(report);
    SetHelpUrlOpener(nullptr);
    ASSERT_EQ(browser.size(), 1u);
    EXPECT_EQ(browser[0].toLocalFile().toStdString(), report.string());
    auto* window = static_cast<CHelpWindow*>(app.HelpWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Browser()->source().toLocalFile().toStdString(), report.string());
    EXPECT_EQ(window->Browser()->documentTitle(), "Pursuivo Report");
    EXPECT_EQ(window->windowTitle(), "Pursuivo Help");
    window->hide();
}

// The notes of a configuration upgrade show in the program's own help window, never through the
// desktop; a second upgrade's notes reuse that window.
TEST(UpgradeNotes, ShowInTheProgramsHelpWindow)
{
    auto& app = *static_cast<CThisApp*>(QCoreApplication::instance());
    std::vector<QUrl> browser;
    SetHelpUrlOpener(
        [&](const QUrl& page, const std::function<void()>&) { browser.push_back(page); });
    const std::filesystem::path folder = testsupport::MakeScratchFolder("notes");
    QWidget* first = nullptr;
    for (const char* name : {"MigrationNotes.htm", "Again.htm"}) {
        SCOPED_TRACE(name);
        std::ofstream(folder / name) << "<html><head><title>Upgrade notes</title></head><body>"
                                        "<p>One list was renamed.</p></body></html>";
        ShowUpgradeNotes(folder / name);
        auto* window = static_cast<CHelpWindow*>(app.HelpWindow());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->Browser()->source().toLocalFile().toStdString(),
                  (folder / name).string());
        EXPECT_EQ(window->Browser()->documentTitle(), "Upgrade notes");
        if (!first)
            first = window;
        EXPECT_EQ(window, first) << "one help window";
    }
    EXPECT_TRUE(browser.empty()) << "the desktop was asked";
    SetHelpUrlOpener(nullptr);
    app.HelpWindow()->hide();
}

// The options sheet with the hooks the application gives it: View Log opens the event viewer, and
// Check Now without an update page says so and starts no check.
TEST(OptionsOfTheApplication, ViewLogAndCheckNowDoWhatTheySay)
{
    auto* application = static_cast<CThisApp*>(QCoreApplication::instance());
    const std::filesystem::path folder = testsupport::MakeScratchFolder("options");
    DataLayer::BlockedAddressMapper blocked(folder / "blocked.db3", nullptr);
    BannedContentStore banned;
    banned.Open(folder / "banned.db3");
    SetMessageBoxHook(&RecordBox);
    shownBoxes.clear();
    {
        COptionsDialog sheet(nullptr, 3, application->MakeOptionsHooks(), blocked, banned);
        sheet.show();
        auto* viewLog = sheet.findChild<QPushButton*>("viewLog");
        ASSERT_NE(viewLog, nullptr);
        ASSERT_TRUE(viewLog->isEnabled());
        viewLog->click();
        ASSERT_NE(application->LogWindow(), nullptr);
        EXPECT_TRUE(application->LogWindow()->isVisible());
        sheet.findChild<QPushButton*>("checkNow")->click();
    }
    SetMessageBoxHook(nullptr);
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].mainInstruction, "No update page is set.");
    application->ShowLogWindow(false);
}

class RecordingSink : public ILogLineSink {
public:
    void OnLogEvent(const std::string& time, LogLevel level, const std::string& message,
                    const std::string&) override
    {
        events.push_back(time + "|" + std::to_string(static_cast<int>(level)) + "|" + message);
    }
    std::vector<std::string> events;
};

TEST(LogLineSinks, EveryLineButTheDebugLevelsReachesEachSink)
{
    auto sink = std::make_shared<RecordingSink>();
    AddLogLineSink(sink);
    for (const char* line :
         {"2026-01-02 03:04:05        [WARNING]     Low disk\n",
          "2026-01-02 03:04:06        [DEBUG]       Detail\n",
          "2026-01-02 03:04:07        [DEBUGLVL2]   More detail\n",
          "2026-01-02 03:04:08        [ERROR]       (3) Broken\n", "no level at all\n"})
        CThisApp::OnLogLine(0, line);
    RemoveLogLineSink(sink);
    CThisApp::OnLogLine(0, "2026-01-02 03:04:09        [INFO]        After removal\n");

    EXPECT_EQ(sink->events, (std::vector<std::string>{"2026-01-02 03:04:05|0|Low disk",
                                                      "2026-01-02 03:04:08|1|(3) Broken"}));
}

} // namespace

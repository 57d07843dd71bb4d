// The desktop's handler as the program reaches it: stand-ins "xdg-open" and "xdg-mime" first in
// PATH that record what they are given. Only an xdg-open status of 0 counts as opened; one that is
// not, no xdg-open at all, or one that never answers calls the failure on the GUI thread, and one
// that never answers is ended with everything it started. For web pages the desktop is asked once
// whether any program shows them; where none does, or once xdg-open failed one, xdg-open is not
// tried.
#include "controls/DesktopHandler.h"

#include "support/TestSupport.h"

#include "QtTestApplication.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

// A folder of stand-in programs that is the whole PATH while the object lives.
class DesktopPrograms {
public:
    DesktopPrograms() : bin_(testsupport::MakeScratchFolder("bin")), savedPath_(std::getenv("PATH"))
    {
        setenv("PATH", bin_.c_str(), 1);
    }
    ~DesktopPrograms() { setenv("PATH", savedPath_.c_str(), 1); }

    void Install(const std::string& name, const std::string& body) const
    {
        testsupport::WriteFileBytes(bin_ / name, "#!/bin/sh\n" + body);
        chmod((bin_ / name).c_str(), 0755);
    }
    // A script line that appends the script's first argument to the record `name`.
    std::string Records(const std::string& name) const
    {
        return "printf '%s\\n' \"$1\" >> '" + (bin_ / name).string() + "'\n";
    }
    std::vector<std::string> Recorded(const std::string& name) const
    {
        std::vector<std::string> lines;
        std::ifstream file(bin_ / name);
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    std::filesystem::path Folder() const { return bin_; }

private:
    std::filesystem::path bin_;
    std::string savedPath_;
};

// Runs the event loop until `done` holds or a generous bound has passed; whether it held.
bool RunEventsUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

bool NoToolRuns()
{
    return !TestApplication().findChild<QProcess*>();
}

TEST(DesktopHandler, OnlyAnAddressTheHandlerTookCountsAsOpened)
{
    struct Case {
        const char* name;
        std::optional<int> exitStatus; // none: there is no xdg-open
        bool failed;
    };
    QApplication& application = TestApplication();
    for (const Case& c : {Case{"a program took it", 0, false}, Case{"no program for it", 3, true},
                          Case{"no xdg-open", std::nullopt, true}}) {
        SCOPED_TRACE(c.name);
        DesktopPrograms programs;
        if (c.exitStatus)
            programs.Install("xdg-open", programs.Records("opened.txt") + "exit " +
                                             std::to_string(*c.exitStatus) + "\n");
        bool failed = false;
        QThread* failedOn = nullptr;
        OpenWithDesktopHandler(QUrl::fromLocalFile("/tmp/Zoba.cfg"), [&] {
            failed = true;
            failedOn = QThread::currentThread();
        });
        // The handler's process is gone once its end was handled.
        EXPECT_TRUE(RunEventsUntil(&NoToolRuns));
        EXPECT_EQ(failed, c.failed);
        if (failed) {
            EXPECT_EQ(failedOn, application.thread());
        }
        if (c.exitStatus) {
            EXPECT_EQ(programs.Recorded("opened.txt"),
                      std::vector<std::string>{"file:///tmp/Zoba.cfg"});
        }
    }
}

// xdg-open where the desktop has no handler of its own starts the program itself and waits for
// it; a program that shows nothing and never ends leaves it without an answer. At the bound both
// are ended and the address counts as not opened.
TEST(DesktopHandler, AHandlerThatNeverAnswersIsEndedWithWhatItStarted)
{
    DesktopPrograms programs;
    const std::string pids = (programs.Folder() / "pids").string();
    programs.Install("xdg-open", "echo $$ >> '" + pids + "'\n/bin/sleep 3600 &\necho $! >> '" +
                                     pids + "'\nwait\n");
    bool failed = false;
    OpenWithDesktopHandler(QUrl::fromLocalFile("/tmp/Zoba.cfg"), [&failed] { failed = true; });
    ASSERT_TRUE(RunEventsUntil([&failed] { return failed; })) << "no answer at the bound";
    std::vector<pid_t> started;
    std::istringstream listed(testsupport::ReadFileBytes(pids));
    for (pid_t pid = 0; listed >> pid;)
        started.push_back(pid);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_TRUE(RunEventsUntil([&started] { return testsupport::ProcessEnded(started[0]) && testsupport::ProcessEnded(started[1]); }))
        << "a process the handler started is left";
    EXPECT_TRUE(RunEventsUntil(&NoToolRuns));
}

TEST(DesktopHandler, TheDesktopIsAskedOnceWhetherAProgramShowsWebPages)
{
    struct Case {
        const char* name;
        const char* xdgMime; // its script's body; null: there is none
        int handed;          // pages handed to xdg-open
    };
    for (const Case& c : {Case{"none shows them", "exit 0\n", 0},
                          Case{"a browser does", "echo firefox-esr.desktop\n", 2},
                          Case{"the desktop cannot say", nullptr, 2}}) {
        SCOPED_TRACE(c.name);
        DesktopPrograms programs;
        if (c.xdgMime)
            programs.Install("xdg-mime", programs.Records("asked.txt") + c.xdgMime);
        programs.Install("xdg-open", programs.Records("opened.txt") + "exit 0\n");
        ForgetDesktopPageHandler();
        int failures = 0;
        for (const char* page : {"/help/index.htm", "/help/IDR_MAINFRAME.htm"})
            OpenPageWithDesktopHandler(QUrl::fromLocalFile(page), [&failures] { ++failures; });
        EXPECT_TRUE(RunEventsUntil(&NoToolRuns));
        EXPECT_EQ(failures, 2 - c.handed) << "a page no program shows goes to the help window";
        EXPECT_EQ(programs.Recorded("opened.txt").size(), std::size_t(c.handed));
        if (c.xdgMime) {
            EXPECT_EQ(programs.Recorded("asked.txt"), std::vector<std::string>{"query"})
                << "asked once, for both pages";
        }
    }
    ForgetDesktopPageHandler();
}

// A page waits for the desktop under the busy cursor. Once xdg-open failed a page, every later
// page of the run fails at once, without it.
TEST(DesktopHandler, APageTheHandlerFailedSendsEveryLaterPageToTheFailureAtOnce)
{
    TestApplication();
    DesktopPrograms programs;
    programs.Install("xdg-mime", "echo firefox-esr.desktop\n");
    programs.Install("xdg-open", programs.Records("opened.txt") + "exit 3\n");
    ForgetDesktopPageHandler();
    int failures = 0;
    OpenPageWithDesktopHandler(QUrl::fromLocalFile("/help/index.htm"), [&failures] { ++failures; });
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr) << "no busy cursor while it waits";
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    EXPECT_TRUE(RunEventsUntil([&failures] { return failures == 1; }));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor stays";
    OpenPageWithDesktopHandler(QUrl::fromLocalFile("/help/IDR_MAINFRAME.htm"),
                               [&failures] { ++failures; });
    EXPECT_EQ(failures, 2) << "the second page waited";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(RunEventsUntil(&NoToolRuns));
    EXPECT_EQ(programs.Recorded("opened.txt"), std::vector<std::string>{"file:///help/index.htm"});
    ForgetDesktopPageHandler();
}

// One xdg-open at a time: pages asked for while it works wait for its answer. A page asked for
// again while it waits (F1 pressed three times) is handed once and fails once; another page goes
// to xdg-open after the first one's answer, or fails at once when that answer was a failure.
TEST(DesktopHandler, PagesAskedForDuringTheWaitWaitForItsAnswer)
{
    struct Case {
        const char* name;
        int exitStatus;
        std::vector<std::string> pages;
        std::vector<std::string> record; // what the handlers wrote, in order
        int failures;
    };
    const std::string a = "file:///help/index.htm";
    const std::string b = "file:///help/IDR_MAINFRAME.htm";
    TestApplication();
    for (const Case& c :
         {Case{"the same page, opened", 0, {a, a, a}, {"start " + a, "end " + a}, 0},
          Case{"the same page, failed", 3, {a, a, a}, {"start " + a, "end " + a}, 1},
          Case{"another page, opened",
               0,
               {a, b, a},
               {"start " + a, "end " + a, "start " + b, "end " + b},
               0},
          Case{"another page, failed", 3, {a, b, a}, {"start " + a, "end " + a}, 2}}) {
        SCOPED_TRACE(c.name);
        DesktopPrograms programs;
        const std::filesystem::path release = programs.Folder() / "release";
        const std::string record = (programs.Folder() / "record.txt").string();
        programs.Install("xdg-mime", "echo firefox-esr.desktop\n");
        // Records its start, blocks until the test lets it go, records its end.
        programs.Install("xdg-open", "echo \"start $1\" >> '" + record + "'\n" + "while [ ! -e '" +
                                         release.string() + "' ]; do /bin/sleep 0.05; done\n" +
                                         "echo \"end $1\" >> '" + record + "'\nexit " +
                                         std::to_string(c.exitStatus) + "\n");
        ForgetDesktopPageHandler();
        int failures = 0;
        OpenPageWithDesktopHandler(QUrl(QString::fromStdString(c.pages[0])),
                                   [&failures] { ++failures; });
        ASSERT_TRUE(RunEventsUntil([&] { return !programs.Recorded("record.txt").empty(); }));
        for (std::size_t index = 1; index < c.pages.size(); ++index)
            OpenPageWithDesktopHandler(QUrl(QString::fromStdString(c.pages[index])),
                                       [&failures] { ++failures; });
        testsupport::WriteFileBytes(release, "");
        EXPECT_TRUE(RunEventsUntil(&NoToolRuns));
        EXPECT_EQ(programs.Recorded("record.txt"), c.record);
        EXPECT_EQ(failures, c.failures);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor stays";
    }
    ForgetDesktopPageHandler();
}

} // namespace

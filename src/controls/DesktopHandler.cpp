#include "controls/DesktopHandler.h"

#include "controls/SessionWindows.h"
#include "utility/log/Log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The exit code given for a tool that could not start, crashed or was ended at the bound.
constexpr int kNoAnswer = -1;

using ToolAnswer = std::function<void(int exitCode, const QByteArray& output)>;

// Runs a desktop tool without a shell, in a session of its own (so its process group holds
// everything it starts) and with no input, and calls `answered` once on the GUI thread with its
// exit code and what it wrote. At the bound, `tookIt` may say that the tool only waits for a
// program it started that works (exit code 0 then); otherwise the session is ended. The standard
// output is read only where `readOutput` asks for it: a program the tool waits for may write
// much, and it goes where this program's output goes.
void RunDesktopTool(const char* name, const QString& program, const QStringList& arguments,
                    bool readOutput, ToolAnswer answered,
                    std::function<bool(pid_t session)> tookIt = {})
{
    auto* process = new QProcess(QCoreApplication::instance());
    process->setObjectName(name);
    process->setProcessChannelMode(readOutput ? QProcess::ForwardedErrorChannel
                                              : QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setChildProcessModifier([] { setsid(); });
    auto pending = std::make_shared<ToolAnswer>(std::move(answered));
    auto answer = [process, pending, readOutput](int exitCode) {
        if (!*pending)
            return;
        const ToolAnswer call = std::exchange(*pending, {});
        call(exitCode, readOutput && exitCode != kNoAnswer ? process->readAllStandardOutput()
                                                           : QByteArray());
    };
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, answer](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         answer(kNoAnswer);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, answer](int exitCode, QProcess::ExitStatus status) {
                         answer(status == QProcess::NormalExit ? exitCode : kNoAnswer);
                         process->deleteLater();
                     });
    auto* bound = new QTimer(process);
    bound->setSingleShot(true);
    QObject::connect(bound, &QTimer::timeout, process, [process, answer, tookIt] {
        const auto session = pid_t(process->processId());
        if (session <= 0)
            return;
        const std::string command =
            (process->program() + " " + process->arguments().join(' ')).toStdString();
        if (tookIt && tookIt(session)) {
            WriteLog(LogLevel::Info, "%s waits for a program it started, which shows a window.",
                     command.c_str());
            answer(0);
            return;
        }
        WriteLog(LogLevel::Warning, "%s gave no answer within %lld s and was ended.",
                 command.c_str(),
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::seconds>(kDesktopHandlerBound).count()));
        kill(-session, SIGKILL);
        answer(kNoAnswer);
    });
    bound->start(kDesktopHandlerBound);
    process->start(program, arguments);
}

enum class PageHandler { Unknown, Asking, Present, Absent };

// Whether a program took the address.
using HandlerAnswer = std::function<void(bool opened)>;

struct PendingPage {
    QUrl page;
    HandlerAnswer answered;
};

// Only the GUI thread opens pages. One desktop tool works for them at a time: the question, then
// xdg-open for the first page waiting, whose answer decides what the next page does.
PageHandler pageHandler = PageHandler::Unknown;
bool pageHanded = false; // xdg-open works for the first page waiting
std::vector<PendingPage> pagesWaiting;

bool IsWaiting(const QUrl& page)
{
    return std::any_of(pagesWaiting.begin(), pagesWaiting.end(),
                       [&page](const PendingPage& waiting) { return waiting.page == page; });
}

void HandToXdgOpen(const QUrl& address, HandlerAnswer answered)
{
    RunDesktopTool(
        "desktopHandlerProcess", "xdg-open", {address.toString()}, false,
        [answered = std::move(answered)](int exitCode, const QByteArray&) {
            answered(exitCode == 0);
        },
        &SessionShowsAWindow);
}

void AskForThePageHandler();

// A handler that failed a page or gave no answer once is not tried again in this run: every later
// page goes to the failure at once instead of waiting for it again.
void HandTheNextPage()
{
    if (pagesWaiting.empty() || pageHanded || pageHandler == PageHandler::Asking)
        return;
    if (pageHandler == PageHandler::Unknown) {
        AskForThePageHandler();
        return;
    }
    if (pageHandler == PageHandler::Absent) {
        for (PendingPage& waiting : std::exchange(pagesWaiting, {}))
            waiting.answered(false);
        return;
    }
    pageHanded = true;
    HandToXdgOpen(pagesWaiting.front().page, [](bool opened) {
        pageHanded = false;
        if (!opened)
            pageHandler = PageHandler::Absent;
        const PendingPage done = std::move(pagesWaiting.front());
        pagesWaiting.erase(pagesWaiting.begin());
        done.answered(opened);
        HandTheNextPage();
    });
}

// xdg-mime names the program that shows web pages, and says nothing where there is none.
void AskForThePageHandler()
{
    pageHandler = PageHandler::Asking;
    RunDesktopTool("desktopPageHandlerQuery", "xdg-mime", {"query", "default", "text/html"}, true,
                   [](int exitCode, const QByteArray& output) {
                       const bool none = exitCode == 0 && output.trimmed().isEmpty();
                       pageHandler = none ? PageHandler::Absent : PageHandler::Present;
                       HandTheNextPage();
                   });
}

} // namespace

void OpenWithDesktopHandler(const QUrl& address, std::function<void()> failed)
{
    HandToXdgOpen(address, [failed = std::move(failed)](bool opened) {
        if (!opened)
            failed();
    });
}

void OpenPageWithDesktopHandler(const QUrl& page, std::function<void()> failed)
{
    if (pageHandler == PageHandler::Absent) {
        failed();
        return;
    }
    // Asked for again while it waits (F1 pressed again), the page goes its way once.
    if (IsWaiting(page))
        return;
    // The wait may be long: the person sees that the page is on its way and goes on working.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    pagesWaiting.push_back({page, [failed = std::move(failed)](bool opened) {
                                QGuiApplication::restoreOverrideCursor();
                                if (!opened)
                                    failed();
                            }});
    HandTheNextPage();
}

void ForgetDesktopPageHandler()
{
    if (pageHandler != PageHandler::Asking)
        pageHandler = PageHandler::Unknown;
}

/*
 * Runs the built program as a child process inside a scratch home and steers it over a local
 * socket, one JSON line out and one JSON line back. A Home lays out the folders, stub programs and
 * settings first; RunningProgram turns it into an environment, forks the program and connects on
 * the first request. Everything that clicks, types or waits goes through Request, and the waiting
 * helpers poll a widget's state until a condition holds or the step's bound passes. The free
 * functions at the end chain these into dialog walks, so each expects the window it starts from to
 * be open already. Failures are reported through GoogleTest where they happen, and many helpers
 * carry on afterwards.
 */
#include "journeys/ProgramDriver.h"

#include "journeys/DisplayInput.h"

#include "support/TestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program that uses it; no header is bound to
// supply it.
extern char** environ;

namespace journeys {
namespace {

using Clock = std::chrono::steady_clock;
// The pause between two looks at a child process, the driver's socket or a widget. It keeps the
// polling loops from spinning, and a wait may overrun its bound by about this much.
constexpr Milliseconds kPollPause{50};

std::vector<std::string> InheritedEnvironment()
{
    // The entries are copied into strings of their own, so the lists built from them do not depend
    // on the environ block staying as it is.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    return environment;
}

// The test's own environment with the home, runtime folder and driver socket of the journey.
// The data folder is the one the home gives, as on a person's machine; the window goes to the
// test's X display, never offscreen.
std::vector<std::string> ChildEnvironment(const Home& home, const std::string& driverSocket)
{
    // Each name ends in its equals sign, so "HOME=" drops HOME but leaves a variable such as
    // HOMEPAGE alone. Whatever is listed here is either set again further down or meant to be
    // absent in the child: with XDG_DATA_HOME gone, the data folder falls back to the one under
    // HOME, which is where Home::DataFolder looks.
    static const std::vector<std::string> replaced = {"HOME=",
                                                      "XDG_RUNTIME_DIR=",
                                                      "XDG_DATA_HOME=",
                                                      "XDG_CONFIG_HOME=",
                                                      "PURSUIVO_DATA_DIR=",
                                                      "PURSUIVO_TEST_DRIVER=",
                                                      "QT_QPA_PLATFORM=",
                                                      "LSAN_OPTIONS=",
                                                      "ASAN_OPTIONS=",
                                                      "QTWEBENGINE_CHROMIUM_FLAGS=",
                                                      "QT_QUICK_BACKEND=",
                                                      "BUILD_DIR=",
                                                      "BUILD_TYPE=",
                                                      "PURSUIVO_SANITIZE=",
                                                      "BUILD_TARGET=",
                                                      "PATH="};
    // Variables the home brings along also push out inherited ones of the same name. An entry
    // "LANG=de_DE" is cut after its equals sign to the prefix "LANG=". Without this the child
    // would get the name twice, and which of the two counts would be left to whoever reads it.
    std::vector<std::string> ownVariables = replaced;
    for (const std::string& variable : home.environment)
        ownVariables.push_back(variable.substr(0, variable.find('=') + 1));
    std::vector<std::string> environment;
    for (const std::string& text : InheritedEnvironment()) {
        bool keep = true;
        // rfind with start position 0 can match only at the very beginning, so this is a prefix
        // test that does not search the rest of the text.
        for (const std::string& prefix : ownVariables)
            keep = keep && text.rfind(prefix, 0) != 0;
        if (keep)
            environment.push_back(text);
    }
    environment.insert(environment.end(), home.environment.begin(), home.environment.end());
    environment.push_back("HOME=" + home.home.string());
    // The home's own programs come first, as a person's ~/bin does (a recording browser).
    const char* path = std::getenv("PATH");
    environment.push_back("PATH=" + home.Programs().string() +
                          (path ? ":" + std::string(path) : ""));
    // With runtimeFolderSet off the child has no XDG_RUNTIME_DIR at all, since the inherited one
    // was dropped above.
    if (home.runtimeFolderSet)
        environment.push_back("XDG_RUNTIME_DIR=" + home.runtime.string());
    environment.push_back("QT_QPA_PLATFORM=xcb");
    // Qt's D-Bus connection keeps a buffer of libdbus to the process's end.
    environment.push_back("LSAN_OPTIONS=suppressions=" PURSUIVO_JOURNEY_LSAN);
    // The browser views of the editor and its preview: Chromium refuses to start as root with
    // its sandbox on (the test machines run as root), and frees with sizes of its own that the
    // address sanitiser takes for mismatches. Xvfb has no GPU: the views are drawn in software,
    // so no GL driver is loaded and unloaded with leaks the sanitiser cannot name.
    if (geteuid() == 0)
        environment.push_back("QTWEBENGINE_DISABLE_SANDBOX=1");
    environment.push_back("QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu");
    environment.push_back("QT_QUICK_BACKEND=software");
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options from the test's own environment are kept and this one is put behind them with a
    // colon, so it has the last word: "detect_leaks=1" becomes
    // "detect_leaks=1:new_delete_type_mismatch=0".
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                          "new_delete_type_mismatch=0");
    // An empty socket path means a run without a driver, as RunToEnd asks for; the variable is
    // then missing rather than empty.
    if (!driverSocket.empty())
        environment.push_back("PURSUIVO_TEST_DRIVER=" + driverSocket);
    return environment;
}

// Starts a child with both output streams going to outputFile and returns its process id. The
// caller owns the child and has to collect it with Reap or Kill, or it stays behind as a zombie.
// The first argument must be a full path, because execve does not search PATH.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::filesystem::path& outputFile)
{
    // Both pointer arrays are built before the fork and point into the caller's strings, which
    // outlive the call. The child then has nothing left to allocate; a lock held by another thread
    // at the moment of the fork would stay locked in it for good.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // execve finds the end of each array by its null pointer, here and for the environment below.
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    // Appending lets several runs of one home share a log without wiping what the earlier ones
    // wrote. The descriptor closes itself on execve, while the copies dup2 makes as the standard
    // streams do not inherit that flag and stay open.
    const int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve failed. _exit skips the exit handlers and buffered output
        // copied from the test process, which exit would run or write a second time. 127 is the
        // code a shell gives for a command it cannot find.
        _exit(127);
    }
    close(output);
    return pid;
}

// The exit code once the child ended within the bound, else -1.
int Reap(pid_t pid, Milliseconds bound)
{
    // The first look comes before the deadline is checked, so a bound of zero means a single look
    // without waiting. Connect and TrayHost use it that way to notice a child that died early.
    const auto deadline = Clock::now() + bound;
    for (;;) {
        int status = 0;
        // WNOHANG makes waitpid return at once while the child still runs. A normal exit gives its
        // own code; a signal gives 128 plus its number, as in a shell, so SIGKILL (9) reads as
        // 137. Neither can be negative, which leaves -1 free for "still running". A child is
        // collected by the call that sees its end, so callers must remember the result.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (Clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(kPollPause);
    }
}

// For a child that has not been collected yet. SIGKILL cannot be caught or ignored, so the
// blocking waitpid that follows comes back and no zombie is left.
void Kill(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Whether a program owns the notification area of the display `connection` is on.
bool TrayIsOwned(xcb_connection_t* connection)
{
    // The tray's owner is the holder of this selection; S0 stands for screen 0. XCB takes names by
    // length, so the closing zero of the array is left out of the count.
    const char name[] = "_NET_SYSTEM_TRAY_S0";
    // XCB replies come from malloc and belong to the caller, hence std::free as the deleter. A
    // null reply means the request failed, which counts as not owned.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name),
                              nullptr),
        &std::free);
    if (!atom)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                      nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}

} // namespace

// Every home gets a scratch folder of its own, with the home and the runtime folder side by side
// below it. Logs, stub programs and process id lists also go to the root, outside what the program
// sees as its home.
Home::Home()
    : root(testsupport::MakeScratchFolder("journey")), home(root / "home"), runtime(root / "run")
{
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    // The XDG base directory rules ask for a runtime folder that only its owner can enter.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
}

// Gives a home whose path has the asked length, by renaming the ordinary one to "h" followed by as
// many x as are missing. If root plus "/h" is 20 characters and 50 are wanted, 30 are added; if it
// is already as long or longer, plain "h" stays. The runtime folder is not below the home, so the
// driver socket's path keeps its length.
Home::Home(std::size_t homePathLength) : Home()
{
    std::filesystem::path longer = root / "h";
    const std::size_t length = longer.string().size();
    if (length < homePathLength)
        longer += std::string(homePathLength - length, 'x');
    std::filesystem::rename(home, longer);
    home = longer;
}

// Follows from HOME alone, since ChildEnvironment removes the variables that could move it. The
// folder need not exist yet.
std::filesystem::path Home::DataFolder() const
{
    return home / ".local/share/Quellan/Pursuivo/4";
}

std::filesystem::path Home::Programs() const
{
    return root / "bin";
}

// The programs folder stands first in the child's PATH, so a stub hides the system's program of
// the same name. The script is given without its first line, which is added here, and the file
// must be made executable for the lookup to find it.
void Home::InstallProgram(const std::string& name, const std::string& script) const
{
    std::filesystem::create_directories(Programs());
    testsupport::WriteFileBytes(Programs() / name, "#!/bin/sh\n" + script);
    std::filesystem::permissions(Programs() / name, std::filesystem::perms::owner_all);
}

// Every call of xdg-open adds its first argument as one line to browser.log, which BrowserPages
// reads back. The xdg-mime stub names a handler whatever it is asked.
void Home::InstallRecordingBrowser() const
{
    InstallProgram("xdg-mime", "echo recording-browser.desktop\n");
    InstallProgram("xdg-open",
                   "printf '%s\\n' \"$1\" >> '" + (root / "browser.log").string() + "'\n");
}

// The counterpart with nothing to open pages: xdg-mime succeeds but prints no handler, and
// xdg-open ends with code 3.
void Home::InstallDesktopWithoutPrograms() const
{
    InstallProgram("xdg-mime", "exit 0\n");
    InstallProgram("xdg-open", "exit 3\n");
}

// xdg-open as it is where the desktop has no handler of its own: it starts the program itself and
// waits for its end. The script and the program write down their process ids.
void Home::InstallHandlerWaitingFor(const std::string& program) const
{
    // The script writes its own id ($$) before it starts the program, and the program's id ($!)
    // just after, so the list holds the pair in that order. The closing wait keeps the script
    // alive as long as the program runs. HandlerProcesses reads the same file.
    const std::string pids = (root / "handler.pids").string();
    InstallProgram("xdg-mime", "echo waited-for.desktop\n");
    InstallProgram("xdg-open", "echo $$ >> '" + pids + "'\n" + program + " &\necho $! >> '" +
                                   pids + "'\nwait\n");
}

void Home::InstallHandlerThatNeverAnswers() const
{
    InstallHandlerWaitingFor("sleep 3600");
}

void Home::InstallBrowserThatTheHandlerWaitsFor() const
{
    // The stub's path is put in single quotes because the text goes into a shell script as a
    // command, where a space would split it.
    InstallHandlerWaitingFor("'" PURSUIVO_WINDOW_STUB "'");
}

std::vector<pid_t> Home::HandlerProcesses() const
{
    std::vector<pid_t> processes;
    // No file means that no handler was started yet, which is an empty list and no error. One read
    // while the script is still at work may hold the script's id alone.
    if (!std::filesystem::exists(root / "handler.pids"))
        return processes;
    std::istringstream listed(testsupport::ReadFileBytes(root / "handler.pids"));
    for (pid_t pid = 0; listed >> pid;)
        processes.push_back(pid);
    return processes;
}

QStringList Home::BrowserPages() const
{
    const std::filesystem::path log = root / "browser.log";
    // The log appears with the first opened page, so a missing one means none. Skipping empty
    // parts drops the piece after the last line break, which would otherwise count as a page.
    if (!std::filesystem::exists(log))
        return {};
    return QString::fromStdString(testsupport::ReadFileBytes(log)).split('\n', Qt::SkipEmptyParts);
}

void Home::MarkSetUp() const
{
    std::filesystem::create_directories(DataFolder());
    testsupport::WriteFileBytes(DataFolder() / "Zoba.cfg", "[Execution]\nConfigured=1\n");
}

// Also plants one remembered address. AddressCount has to agree with the numbered entries, which
// count from zero: one address, so Address0.
void Home::MarkSetUp(const std::string& earlierAddress) const
{
    std::filesystem::create_directories(DataFolder());
    testsupport::WriteFileBytes(DataFolder() / "Zoba.cfg",
                                "[Execution]\nConfigured=1\n[AutoComplete]\nAddressCount=1\n"
                                "Address0=" + earlierAddress + "\n");
}

TrayHost::TrayHost()
{
    // One connection of the test's own, open from before the tray host starts until it owns the
    // notification area: an X server whose last client leaves resets and drops a client that
    // connects meanwhile, and the tray host dies of the broken connection.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> display(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(display.get())) {
        const char* name = std::getenv("DISPLAY");
        ADD_FAILURE() << "the test cannot reach its X display "
                      << (name ? name : "(DISPLAY is not set)");
        return;
    }
    const std::filesystem::path log = testsupport::MakeScratchFolder("tray") / "wmdocker.log";
    // Uses the test's own environment rather than a journey's, so the tray host joins the same X
    // display as the connection above.
    pid_ = Spawn({"/usr/bin/wmdocker"}, InheritedEnvironment(), log);
    const auto deadline = Clock::now() + kStepBound;
    int exitCode = -1;
    bool owned = false;
    // Ends on whichever comes first: the tray is owned, the host has exited, or the bound is over.
    // Ownership is asked first in each round, also in the one after an exit was seen.
    while (!(owned = TrayIsOwned(display.get())) && exitCode < 0 && Clock::now() < deadline) {
        exitCode = Reap(pid_, Milliseconds(0));
        std::this_thread::sleep_for(kPollPause);
    }
    // The exited host was already collected by Reap. Its process id may be given to another
    // process, so the destructor must not signal it.
    if (exitCode >= 0)
        pid_ = -1;
    EXPECT_TRUE(owned) << "the tray host did not take the notification area ("
                       << (exitCode < 0 ? "it runs on past the step's bound"
                                        : "exit code " + std::to_string(exitCode))
                       << "): " << testsupport::ReadFileBytes(log);
}

TrayHost::~TrayHost()
{
    if (pid_ > 0)
        Kill(pid_);
}

std::filesystem::path ScreenshotFolder()
{
    std::filesystem::create_directories(PURSUIVO_JOURNEY_SCREENSHOTS);
    return PURSUIVO_JOURNEY_SCREENSHOTS;
}

// Only starts the process; the connection is made by the first Request. The socket lies in the
// home's runtime folder, so two driven programs need two homes.
RunningProgram::RunningProgram(const Home& home, std::vector<std::string> arguments,
                               StartBy startBy)
    : socketPath_(home.runtime / "driver")
{
    std::vector<std::string> environment = ChildEnvironment(home, socketPath_.string());
    // The command becomes bash, the script, then the caller's arguments. ChildEnvironment has
    // removed the inherited build variables, so the three added here are the only ones of their
    // names.
    if (startBy == StartBy::RunScript) {
        // The script's check of the build must find this build folder as it was configured.
        arguments.insert(arguments.begin(), {"/bin/bash", std::string(PURSUIVO_RUN_SCRIPT)});
        environment.push_back("BUILD_DIR=" PURSUIVO_BUILD_DIR);
        environment.push_back("BUILD_TYPE=" PURSUIVO_BUILD_TYPE);
        environment.push_back("PURSUIVO_SANITIZE=" PURSUIVO_SANITIZE_SETTING);
    } else {
        arguments.insert(arguments.begin(), PURSUIVO_PROGRAM);
    }
    pid_ = Spawn(arguments, environment, home.root / "program.log");
}

RunningProgram::~RunningProgram()
{
    if (socket_ >= 0)
        close(socket_);
    // A known exit code means the child is already collected and its id may belong to another
    // process. Only one not known to have ended is killed, so a test that stops halfway leaves no
    // program behind.
    if (exitCode_ < 0 && pid_ > 0)
        Kill(pid_);
}

// Retries until the program listens, since its socket appears some time after the start. It gives
// up early once the child has ended, whose code is then kept in exitCode_ for WaitForExit and for
// Request's message.
bool RunningProgram::Connect(Milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and its last byte is never written, so the path always ends in a
    // zero, which strncpy alone does not promise.
    std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
    while (Clock::now() < deadline && exitCode_ < 0) {
        // Each try takes a new socket, because POSIX leaves the state of one whose connect failed
        // unspecified. socket_ goes back to -1 after a failure, which the other methods read as
        // "not connected".
        socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return true;
        close(socket_);
        socket_ = -1;
        exitCode_ = Reap(pid_, Milliseconds(0));
        std::this_thread::sleep_for(kPollPause);
    }
    return false;
}

// Sends one request and waits for its answer line. One deadline covers connecting and answering
// together. On a failure the test is marked failed and the result is just "ok": false, without an
// "error" text, so callers can look at "ok" in every case.
QJsonObject RunningProgram::Request(const QJsonObject& request, Milliseconds bound)
{
    const QJsonObject failed{{"ok", false}};
    const auto deadline = Clock::now() + bound;
    if (socket_ < 0 && !Connect(bound)) {
        ADD_FAILURE() << "the program's driver does not answer (exit code " << exitCode_ << ")";
        return failed;
    }
    // The compact form has no line breaks of its own, so the one added here marks the end of the
    // message.
    const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + "\n";
    // MSG_NOSIGNAL turns a closed connection into a failed send; otherwise SIGPIPE would end the
    // whole test process.
    if (send(socket_, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size()) {
        ADD_FAILURE() << "the program closed its driver: " << line.constData();
        return failed;
    }
    for (;;) {
        // A read may bring half an answer or more than one line. Bytes wait in pending_ until a
        // line break is there, and what follows it is kept for the next call, so the buffer is
        // looked at before the socket.
        if (auto end = pending_.find('\n'); end != std::string::npos) {
            const std::string answer = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
        }
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
        pollfd ready{socket_, POLLIN, 0};
        char buffer[4096];
        ssize_t got = 0;
        // The remaining time is worked out anew each round, so an answer arriving in small pieces
        // cannot stretch the bound. A time that has run out is caught before poll, which would
        // take a negative one as "wait for ever". A read of zero bytes means the program closed
        // the connection.
        if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0 ||
            (got = read(socket_, buffer, sizeof buffer)) <= 0) {
            ADD_FAILURE() << "no answer within the step's bound to " << line.constData();
            return failed;
        }
        pending_.append(buffer, size_t(got));
    }
}

// Asks for the target's state again and again until holds accepts it. A target that does not exist
// yet is answered without "ok" and simply asked for again, so this also waits for windows still to
// open. holds sees only successful answers, and may send requests itself since the answer it is
// given has been read completely.
bool RunningProgram::WaitUntil(const QString& target,
                               const std::function<bool(const QJsonObject&)>& holds,
                               Milliseconds bound)
{
    testsupport::WorkDeadline deadline = StepDeadline(bound);
    while (!deadline.Passed()) {
        const QJsonObject answer = Request({{"op", "state"}, {"target", target}}, bound);
        if (answer["ok"].toBool() && holds(answer["state"].toObject()))
            return true;
        // Still no socket after a request means that connecting failed, so there is no program to
        // ask and waiting on would only repeat the failure.
        if (socket_ < 0)
            return false;
        std::this_thread::sleep_for(kPollPause);
    }
    return false;
}

QJsonObject RunningProgram::WaitForWidget(const QString& target, Milliseconds bound)
{
    QJsonObject found;
    // A widget made but not shown yet, such as a box's button before the box opens, is not there
    // for a person.
    const auto shown = [&found](const QJsonObject& state) {
        // Kept on every look, so the state returned is the last one seen, also when the widget
        // never came up.
        found = state;
        return state["visible"].toBool() && state["enabled"].toBool();
    };
    if (!WaitUntil(target, shown, bound))
        ADD_FAILURE() << target.toStdString() << " did not come up";
    return found;
}

void RunningProgram::Click(const QString& target)
{
    const QJsonObject answer = Request({{"op", "click"}, {"target", target}});
    EXPECT_TRUE(answer["ok"].toBool())
        << target.toStdString() << ": " << answer["error"].toString().toStdString();
}

void RunningProgram::ShowWindow(const QString& target, const QString& show)
{
    const QJsonObject answer = Request({{"op", "window"}, {"target", target}, {"show", show}});
    EXPECT_TRUE(answer["ok"].toBool())
        << target.toStdString() << ": " << answer["error"].toString().toStdString();
}

void RunningProgram::CheckWindow(const QString& target, const std::string& screenshotName)
{
    // A window just shown may still take the size the window manager gives it: its layout is
    // judged once it holds, and a fault that stays through the bound is reported.
    constexpr Milliseconds kSettleBound{2000};
    testsupport::WorkDeadline settled = StepDeadline(kSettleBound);
    QJsonObject layout;
    // The layout is asked for at least once. ASSERT_TRUE leaves the function at the first refusal,
    // before any picture is taken.
    do {
        layout = Request({{"op", "layout"}, {"target", target}});
        ASSERT_TRUE(layout["ok"].toBool()) << layout["error"].toString().toStdString();
        if (layout["faults"].toArray().isEmpty())
            break;
        std::this_thread::sleep_for(kPollPause);
    } while (!settled.Passed());
    // The picture is taken before the faults are reported, and also when there are some, so that
    // it shows what they are about.
    const std::string file = (ScreenshotFolder() / screenshotName).string();
    const QJsonObject grabbed =
        Request({{"op", "grab"}, {"target", target}, {"file", QString::fromStdString(file)}});
    EXPECT_TRUE(grabbed["ok"].toBool()) << "no picture of " << target.toStdString();
    const QJsonArray faults = layout["faults"].toArray();
    for (const QJsonValue& fault : faults)
        ADD_FAILURE() << screenshotName << ": " << fault.toString().toStdString();
}

// The code is kept because a child can be collected only once; later calls return the stored one
// without waiting. If the program runs on, its open windows are listed in the failure, which
// usually names the dialog that holds it up, and -1 is returned.
int RunningProgram::WaitForExit(Milliseconds bound)
{
    if (exitCode_ < 0)
        exitCode_ = Reap(pid_, bound);
    if (exitCode_ < 0)
        ADD_FAILURE() << "the program runs on with the windows "
                      << QJsonDocument(Request({{"op", "windows"}})["windows"].toArray())
                             .toJson(QJsonDocument::Compact)
                             .constData();
    return exitCode_;
}

// Ends with the click on Yes and does not wait for the process; WaitForExit does that.
void RunningProgram::ExitThroughMenu()
{
    Click("actionExit");
    // The question's Yes button, found by its accessible name.
    WaitForWidget("Yes");
    CheckWindow("Yes", "exit-question.png");
    Click("Yes");
}

void RunningProgram::SendSignal(int signalNumber)
{
    // kill takes zero and negative ids as groups of processes, the test's own among them, so the
    // id has to be a real one.
    ASSERT_GT(pid_, 0);
    ASSERT_EQ(::kill(pid_, signalNumber), 0);
}

// Looks for the driver's library among the files mapped into the process. This tells what is
// loaded now, so the program must still be running.
bool RunningProgram::LoadedGraphicsDriver() const
{
    const std::string maps =
        testsupport::ReadFileBytes("/proc/" + std::to_string(pid_) + "/maps");
    return maps.find("libGLX_mesa") != std::string::npos ||
           maps.find("_dri.so") != std::string::npos;
}

namespace {

// A file of /proc as it reads now; a process that ended meanwhile fails the read itself (ESRCH),
// which reads as nothing rather than as the stream's exception.
std::string ReadProcessFile(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::string text;
    try {
        // A file that could not be opened gives an empty text here too, as the iterator starts at
        // its end.
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return {};
    }
    return text;
}

} // namespace

bool RunningProgram::LoadedBrowserViews() const
{
    return testsupport::ReadFileBytes("/proc/" + std::to_string(pid_) + "/maps")
               .find("libpursuivo_browserviews.so") != std::string::npos;
}

// Searches /proc for a browser engine process whose parent is the program itself. Grandchildren
// are not found, and neither is an engine that has already ended.
bool RunningProgram::StartedBrowserEngine() const
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string process = entry.path().filename().string();
        // Only the folders named by digits alone are processes; /proc holds others, such as "self"
        // and "sys".
        if (process.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (name) state parent ..."; the name is cut to 15 characters. A process that ended
        // meanwhile reads as nothing.
        const std::string stat = ReadProcessFile(entry.path() / "stat");
        // The name may hold spaces and brackets, so the fields are counted from the last closing
        // bracket. From "4321 (QtWebEngineProc) S 4300 ..." the part after the bracket and its
        // space is "S 4300 ...", which gives state S and parent 4300.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos ||
            stat.find("(QtWebEngineProc)") == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        if (fields >> state >> parent && parent == pid_)
            return true;
    }
    return false;
}

// For a run expected to end by itself, such as a second start beside a running program. It gets no
// driver, whose socket would be the first program's, and a log of its own, so its output stays out
// of what ExpectNoCrash reads. One that outlasts the bound is killed and gives -1.
int RunToEnd(const Home& home, std::vector<std::string> arguments, Milliseconds bound)
{
    arguments.insert(arguments.begin(), PURSUIVO_PROGRAM);
    const pid_t pid = Spawn(arguments, ChildEnvironment(home, ""), home.root / "second.log");
    const int exitCode = Reap(pid, bound);
    if (exitCode < 0)
        Kill(pid);
    return exitCode;
}

// Looks for files with "Crash" in their name directly in the data folder, then for sanitizer
// reports in the log. A missing folder or log passes. The log is appended to, so it speaks for all
// driven runs of this home. Leaks are reported at the process's end, so call this after the exit.
void ExpectNoCrash(const Home& home)
{
    if (std::filesystem::exists(home.DataFolder())) {
        for (const auto& entry : std::filesystem::directory_iterator(home.DataFolder()))
            EXPECT_EQ(entry.path().filename().string().find("Crash"), std::string::npos)
                << entry.path();
    }
    const std::filesystem::path log = home.root / "program.log";
    const std::string output =
        std::filesystem::exists(log) ? testsupport::ReadFileBytes(log) : std::string();
    // AddressSanitizer and LeakSanitizer sign their reports with their names;
    // UndefinedBehaviorSanitizer writes "runtime error:" instead.
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error:"), std::string::npos) << output;
}

void WaitForMainWindow(RunningProgram& program, Milliseconds bound)
{
    ASSERT_TRUE(program.WaitUntil(
        "mainFrame",
        [](const QJsonObject& state) {
            return state["visible"].toBool() && state["enabled"].toBool() &&
                   state["windowState"].toString() == "normal";
        },
        bound))
        << "the main window did not come up";
}

void Type(RunningProgram& program, const QString& target, const QString& text)
{
    const QJsonObject typed =
        program.Request({{"op", "settext"}, {"target", target}, {"text", text}});
    EXPECT_TRUE(typed["ok"].toBool()) << target.toStdString() << ": "
                                      << typed["error"].toString().toStdString();
}

void ShowTab(RunningProgram& program, const QString& tabs, const QString& caption)
{
    const QJsonObject shown =
        program.Request({{"op", "tab"}, {"target", tabs}, {"text", caption}});
    EXPECT_TRUE(shown["ok"].toBool()) << shown["error"].toString().toStdString();
}

// Starts and ends in the open list sheet. The button named for the incoming accounts opens the
// mail settings that hold the outgoing servers as well, so both kinds of account go this way.
void AddOutgoingServer(RunningProgram& program, int port)
{
    program.Click("listPropertySheet/incomingAccounts");
    program.WaitForWidget("mailSettings/pages");
    AddOutgoingServerInMailSettings(program, port);
    program.Click("mailSettings/ok");
    program.WaitForWidget("listPropertySheet/pages");
}

void AddIncomingAccount(RunningProgram& program, const QString& user, const QString& password,
                        int port)
{
    program.Click("listPropertySheet/incomingAccounts");
    program.WaitForWidget("mailSettings/pages");
    AddIncomingAccountInMailSettings(program, user, password, port);
    program.Click("mailSettings/ok");
    program.WaitForWidget("listPropertySheet/pages");
}

void AddIncomingAccountInMailSettings(RunningProgram& program, const QString& login,
                                      const QString& password, int port)
{
    ShowTab(program, "mailSettings/pages", "Incoming Mail");
    program.WaitForWidget("mailSettings/incomingPage/add");
    program.Click("mailSettings/incomingPage/add");
    program.WaitForWidget("incomingAccountDialog/emailAddress");
    // The address is made from the login under example.test, a domain reserved for tests, while
    // the server is the local machine.
    Type(program, "incomingAccountDialog/emailAddress", login + "@example.test");
    Type(program, "incomingAccountDialog/hostName", "127.0.0.1");
    Type(program, "incomingAccountDialog/login", login);
    Type(program, "incomingAccountDialog/password", password);
    // The port sits in a second dialog on top of the first. That one is closed first, and the
    // first dialog's button is waited for again before it is clicked.
    program.Click("incomingAccountDialog/moreSettings");
    program.WaitForWidget("incomingAdvancedDialog/port");
    Type(program, "incomingAdvancedDialog/port", QString::number(port));
    program.Click("incomingAdvancedDialog/ok");
    program.WaitForWidget("incomingAccountDialog/ok");
    program.Click("incomingAccountDialog/ok");
    program.WaitForWidget("mailSettings/ok");
}

// Leaves the account dialog open with the delivery method and host filled in, so a caller can go
// on in it; AddOutgoingServerInMailSettings adds the port and closes it.
void StartOutgoingServerInMailSettings(RunningProgram& program)
{
    ShowTab(program, "mailSettings/pages", "Outgoing Mail");
    program.WaitForWidget("mailSettings/outgoingPage/add");
    program.Click("mailSettings/outgoingPage/add");
    program.WaitForWidget("outgoingAccountDialog/hostName");
    Type(program, "outgoingAccountDialog/deliveryMethod", "SMTP Server");
    Type(program, "outgoingAccountDialog/hostName", "127.0.0.1");
}

void AddOutgoingServerInMailSettings(RunningProgram& program, int port)
{
    StartOutgoingServerInMailSettings(program);
    program.Click("outgoingAccountDialog/moreSettings");
    program.WaitForWidget("advancedSettings/pages");
    ShowTab(program, "advancedSettings/pages", "Connection");
    program.WaitForWidget("advancedSettings/connectionPage/port");
    Type(program, "advancedSettings/connectionPage/port", QString::number(port));
    program.Click("advancedSettings/ok");
    program.WaitForWidget("outgoingAccountDialog/ok");
    program.Click("outgoingAccountDialog/ok");
    program.WaitForWidget("mailSettings/ok");
}

namespace {

QJsonObject PrimaryServerState(RunningProgram& program)
{
    return program.Request({{"op", "state"}, {"target", "listPropertySheet/primaryServer"}})["state"]
        .toObject();
}

void ChooseOutgoingServer(RunningProgram& program)
{
    ShowTab(program, "listPropertySheet/pages", "Mail Settings");
    program.WaitForWidget("listPropertySheet/primaryServer");
    if (PrimaryServerState(program)["text"].toString() != "(none)")
        return;
    if (PrimaryServerState(program)["items"].toArray().size() < 2) {
        AddOutgoingServer(program, 2525); // never reached: the journey sends nothing
        EXPECT_TRUE(program.WaitUntil("listPropertySheet/primaryServer",
                                      [](const QJsonObject& state) {
                                          return state["items"].toArray().size() >= 2;
                                      }))
            << "the new server is not offered";
        // Asked once more because the sheet may have taken the new server by itself, and then
        // there is nothing left to choose.
        if (PrimaryServerState(program)["text"].toString() != "(none)")
            return;
    }
    Type(program, "listPropertySheet/primaryServer",
         PrimaryServerState(program)["items"].toArray().last().toString());
}

} // namespace

// Goes from the main window through the new item dialog to a saved list. inSheet, if given, runs
// while the sheet is open and must leave it open; it comes before the server is chosen, so a
// server it sets is kept.
void MakeMailingList(RunningProgram& program, const QString& name,
                     const std::function<void()>& inSheet)
{
    program.Click("actionNew");
    program.WaitForWidget("newItemDialog");
    // "Mailing List / Follow-up Machine", the second kind: its name holds the path separator.
    program.Click("newItemDialog/newItem1");
    program.WaitForWidget("listPropertySheet/generalPage/name");
    program.Request(
        {{"op", "settext"}, {"target", "listPropertySheet/generalPage/name"}, {"text", name}});
    if (inSheet)
        inSheet();
    ChooseOutgoingServer(program);
    program.Click("listPropertySheet/ok");
    // OK may be answered by another dialog instead of closing the sheet. The result is kept so
    // that the picture is taken while whatever stayed open is still there.
    const bool closed = WaitForMainWindowAlone(program);
    if (!closed)
        program.CheckWindow("listPropertySheet", "list-sheet-left-open.png");
    EXPECT_TRUE(closed) << "the list sheet of " << name.toStdString() << " did not close: "
        << QJsonDocument(program.Request({{"op", "windows"}})["windows"].toArray())
               .toJson(QJsonDocument::Compact)
               .constData();
}

// Holds once the main window is the only one left and is enabled again; a modal dialog on top
// would show as a second window.
bool WaitForMainWindowAlone(RunningProgram& program, Milliseconds bound)
{
    testsupport::WorkDeadline deadline = program.StepDeadline(bound);
    while (!deadline.Passed()) {
        const QJsonArray windows = program.Request({{"op", "windows"}}, bound)["windows"].toArray();
        if (windows.size() == 1 && windows[0].toObject()["name"].toString() == "mainFrame" &&
            windows[0].toObject()["enabled"].toBool())
            return true;
        std::this_thread::sleep_for(kPollPause);
    }
    return false;
}

void WaitForKeyboardIn(RunningProgram& program, const QString& window, const QString& field)
{
    QJsonObject last;
    const bool came = program.WaitUntil(window, [&](const QJsonObject& state) {
        last = state;
        return state["active"].toBool() && state["focusWidget"].toString() == field;
    });
    EXPECT_TRUE(came) << window.toStdString() << " did not give " << field.toStdString()
                      << " the keyboard; last: "
                      << QJsonDocument(last).toJson(QJsonDocument::Compact).constData();
}

void ChooseFile(RunningProgram& program, const std::filesystem::path& file, const QString& accept)
{
    program.WaitForWidget("fileNameEdit");
    const QJsonObject typed = program.Request({{"op", "settext"},
                                               {"target", "fileNameEdit"},
                                               {"text", QString::fromStdString(file.string())}});
    EXPECT_TRUE(typed["ok"].toBool()) << typed["error"].toString().toStdString();
    program.WaitForWidget("buttonBox/" + accept);
    program.Click("buttonBox/" + accept);
}

// Selects the first row whose first column is exactly this text. A text that is not there gives
// row -1, which is sent on as it is.
void SelectRow(RunningProgram& program, const QString& view, const QString& text)
{
    const int row = int(FirstColumn(program, view).indexOf(text));
    const QJsonObject selected =
        program.Request({{"op", "select"}, {"target", view}, {"row", row}});
    EXPECT_TRUE(selected["ok"].toBool())
        << view.toStdString() << " does not list " << text.toStdString();
}

// An answer without a state or cells gives an empty list, because missing JSON values read as
// empty ones.
QStringList FirstColumn(RunningProgram& program, const QString& view)
{
    QStringList texts;
    const QJsonObject answer = program.Request({{"op", "state"}, {"target", view}});
    for (const QJsonValue& row : answer["state"].toObject()["cells"].toArray())
        texts.append(row.toArray().first().toString());
    return texts;
}

bool IsChecked(const QJsonObject& state)
{
    return state["checked"].toBool();
}

void SwitchOn(RunningProgram& program, const QString& box)
{
    program.WaitForWidget(box);
    // A click toggles the box, so one already on must not be clicked. The wait afterwards confirms
    // the state instead of trusting the click.
    if (!IsChecked(program.Request({{"op", "state"}, {"target", box}})["state"].toObject()))
        program.Click(box);
    EXPECT_TRUE(program.WaitUntil(box, &IsChecked)) << box.toStdString();
}

// Waits for a second entry, then takes the last one as the newest. If it never comes, the failed
// assertion leaves only this function, and the calling test runs on.
void ChooseNewestIncomingAccount(RunningProgram& program)
{
    const QString combo = "listPropertySheet/incomingAccount";
    ASSERT_TRUE(program.WaitUntil(
        combo, [](const QJsonObject& state) { return state["items"].toArray().size() >= 2; }))
        << "the new mailbox is not offered";
    const QJsonArray accounts =
        program.Request({{"op", "state"}, {"target", combo}})["state"].toObject()["items"].toArray();
    Type(program, combo, accounts.last().toString());
}

bool PressSendReceive(RunningProgram& program)
{
    // The click is part of the condition: an action that is disabled, or becomes so between the
    // look and the click, is tried again. After the first accepted click the wait ends, so there
    // is only one.
    return program.WaitUntil("actionSendReceive", [&program](const QJsonObject& state) {
        return state["enabled"].toBool() &&
               program.Request({{"op", "click"}, {"target", "actionSendReceive"}})["ok"].toBool();
    });
}

// Counts occurrences rather than lines, so a text found twice in one line counts twice. No log yet
// counts as zero.
int CountLogLines(const Home& home, const std::string& text)
{
    const std::filesystem::path log = home.DataFolder() / "log.txt";
    if (!std::filesystem::exists(log))
        return 0;
    const std::string lines = testsupport::ReadFileBytes(log);
    int count = 0;
    for (std::size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1))
        ++count;
    return count;
}

// begunBefore has to be the CountLogLines result for the same "Processing finished" text, taken
// before the cycle is set off: with 2 taken then, the wait ends at 3. The main window's state is
// not looked at; asking for it only paces the polling.
bool WaitForCycleBegunAfter(RunningProgram& program, const Home& home, int begunBefore)
{
    return program.WaitUntil("mainFrame", [&](const QJsonObject&) {
        return CountLogLines(home, "Processing finished") > begunBefore;
    });
}

void MoveClockForward(RunningProgram& program, std::chrono::seconds by)
{
    const QJsonObject moved = program.Request({{"op", "clock"}, {"forward", qint64(by.count())}});
    EXPECT_TRUE(moved["ok"].toBool()) << moved["error"].toString().toStdString();
}

void ClickItem(RunningProgram& program, const QString& view, const QString& text)
{
    const QJsonObject answer =
        program.Request({{"op", "item"}, {"target", view}, {"text", text}, {"action", "click"}});
    EXPECT_TRUE(answer["ok"].toBool()) << answer["error"].toString().toStdString();
}

void CheckItem(RunningProgram& program, const QString& view, const QString& text)
{
    const QJsonObject answer =
        program.Request({{"op", "item"}, {"target", view}, {"text", text}, {"action", "check"}});
    EXPECT_TRUE(answer["ok"].toBool()) << answer["error"].toString().toStdString();
}

void ClickAt(RunningProgram& program, const QString& target, int x, int y)
{
    const QJsonObject answer =
        program.Request({{"op", "clickat"}, {"target", target}, {"at", QJsonArray{x, y}}});
    EXPECT_TRUE(answer["ok"].toBool()) << answer["error"].toString().toStdString();
}

void TypeKeys(RunningProgram& program, const QString& target, const QString& text)
{
    const QJsonObject answer = program.Request({{"op", "keys"}, {"target", target}, {"text", text}});
    EXPECT_TRUE(answer["ok"].toBool()) << answer["error"].toString().toStdString();
}

// Returns left, top, width and height in screen pixels, waiting first until the widget is visible
// and enabled. Without a place in the answer the test is marked failed and the numbers are zeros.
std::array<int, 4> ScreenBox(RunningProgram& program, const QString& target)
{
    const QJsonArray box = program.WaitForWidget(target)["screen"].toArray();
    EXPECT_EQ(box.size(), 4) << target.toStdString() << " tells no place on the screen";
    return {box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt()};
}

// Aims at the middle of the widget: a box of 100, 50, 80, 20 is clicked at 140, 60. The click goes
// to the display and not through the program's driver, unlike Click and ClickAt.
bool ClickInto(RunningProgram& program, const QString& target, std::string_view typedAtOnce)
{
    const std::array<int, 4> box = ScreenBox(program, target);
    return ClickOnDisplay(box[0] + box[2] / 2, box[1] + box[3] / 2, typedAtOnce);
}

} // namespace journeys

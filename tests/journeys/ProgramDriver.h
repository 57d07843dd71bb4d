// The journey tests' hold on the real program: it runs as a child in a home of its own under the
// X server of the test (xvfb-run), and is driven through its test-driver socket by object name or
// accessible name. Every request and every wait has its own time bound; a step that runs past it
// fails the test, and the program is killed when its object goes.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "support/WorkClock.h"

namespace journeys {

using Milliseconds = std::chrono::milliseconds;

// How long one step may take in a sanitised build on a shared machine: a hang detector.
inline constexpr Milliseconds kStepBound{60000};

// How long scripts/run.sh may take to check the packages and the build before the window shows.
inline constexpr Milliseconds kRunScriptBound{300000};

// A person's machine: a home with no data folder yet, and a runtime folder of its own.
struct Home {
    Home();
    // A home whose path is `homePathLength` characters long.
    explicit Home(std::size_t homePathLength);
    std::filesystem::path root;
    std::filesystem::path home;
    std::filesystem::path runtime;
    // False: the program starts without XDG_RUNTIME_DIR, as from a session that sets none (the
    // driver's socket stays in `runtime`).
    bool runtimeFolderSet = true;
    // Further variables of the program's environment, "NAME=value"; each replaces the test's own.
    std::vector<std::string> environment;
    // Where the program keeps its data by default under this home.
    std::filesystem::path DataFolder() const;
    // A machine where the program ran before: its first-run wizard is done.
    void MarkSetUp() const;
    // The same, where that run saved a message from `earlierAddress`: the address boxes offer it
    // as typed before.
    void MarkSetUp(const std::string& earlierAddress) const;
    // The home's own programs, first on the program's PATH.
    std::filesystem::path Programs() const;
    // A program of the home's own (`name`, a shell script's body).
    void InstallProgram(const std::string& name, const std::string& script) const;
    // The desktop's browser as the program reaches it (xdg-mime names it, xdg-open hands it the
    // page): one that writes down every page it is given and says it showed it, so that help
    // opens no window.
    void InstallRecordingBrowser() const;
    // The pages given to the recording browser, in order, as file: addresses.
    QStringList BrowserPages() const;
    // A desktop where nothing opens a page or file: xdg-mime names no program for web pages, and
    // xdg-open answers 3, as it does when no program is set up for the address.
    void InstallDesktopWithoutPrograms() const;
    // A desktop whose handler never answers: xdg-mime names a browser, and xdg-open starts a
    // program that never ends and shows nothing, and waits for it.
    void InstallHandlerThatNeverAnswers() const;
    // A desktop whose handler waits for the browser it started, which shows a window.
    void InstallBrowserThatTheHandlerWaitsFor() const;
    // The processes of every such handler started so far: the script's and its program's.
    std::vector<pid_t> HandlerProcesses() const;

private:
    void InstallHandlerWaitingFor(const std::string& program) const;
};

// The notification area of the desktop: a real tray host on the test's X display.
class TrayHost {
public:
    TrayHost();
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

private:
    pid_t pid_ = -1;
};

// Where the journeys save their pictures of windows: the build folder.
std::filesystem::path ScreenshotFolder();

// How the program is started: the built program itself, or scripts/run.sh as the README says,
// which checks the packages and the build of this build folder first.
enum class StartBy { Program, RunScript };

class RunningProgram {
public:
    // Starts the program with `arguments` in `home`; does not wait for its window.
    explicit RunningProgram(const Home& home, std::vector<std::string> arguments = {},
                            StartBy startBy = StartBy::Program);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // One request to the program's driver; the answer, or a failed test and {"ok": false} when
    // the program does not answer within the bound.
    QJsonObject Request(const QJsonObject& request, Milliseconds bound = kStepBound);
    // The state of the widget at `target` once it shows and takes input; a failure when it never
    // came.
    QJsonObject WaitForWidget(const QString& target, Milliseconds bound = kStepBound);
    // A step's bound counted in the program's own work (WorkClock): beside other busy work, the
    // program's lowest-priority engine threads wait long for a CPU, and that wait is no hang.
    testsupport::WorkDeadline StepDeadline(Milliseconds bound = kStepBound) const
    {
        return {pid_, bound};
    }
    // Asks for the target's state until `holds` is true for it; false when the program worked
    // through the bound (StepDeadline) without it.
    bool WaitUntil(const QString& target, const std::function<bool(const QJsonObject&)>& holds,
                   Milliseconds bound = kStepBound);
    void Click(const QString& target);
    void ShowWindow(const QString& target, const QString& show);
    // A picture of the target's window into the screenshot folder, and its layout faults as a
    // failure.
    void CheckWindow(const QString& target, const std::string& screenshotName);
    // The exit code once the program ended, -1 when it runs on past the bound.
    int WaitForExit(Milliseconds bound = kStepBound);
    // The person's exit: File > Exit, and Yes in the question that follows.
    void ExitThroughMenu();
    // The session's end: a signal such as SIGTERM to the program.
    void SendSignal(int signalNumber);
    // Whether the program has loaded an OpenGL driver (its memory maps name one).
    bool LoadedGraphicsDriver() const;
    // Whether the program has loaded the browser views' module.
    bool LoadedBrowserViews() const;
    // Whether the browser engine of the editor and the previews runs (a process of it is the
    // program's child).
    bool StartedBrowserEngine() const;

private:
    bool Connect(Milliseconds bound);

    std::filesystem::path socketPath_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
    int socket_ = -1;
    std::string pending_;
};

// Runs a second start of the program in `home` with `arguments` to its end; its exit code, -1
// past the bound.
int RunToEnd(const Home& home, std::vector<std::string> arguments = {}, Milliseconds bound = kStepBound);
// What a crash or a sanitiser leaves, as failures: a dump or report in the data folder, a report
// in the program's output.
void ExpectNoCrash(const Home& home);

// Steps a person takes in many journeys.
// The main window is up and takes input (no start-up wait box holds it).
void WaitForMainWindow(RunningProgram& program, Milliseconds bound = kStepBound);
// Every other window closed and the main window takes input; false when the bound ran out.
bool WaitForMainWindowAlone(RunningProgram& program, Milliseconds bound = kStepBound);
// The window is active and `field` in it (an object name) has the keyboard; a failure saying what
// had it when that never came.
void WaitForKeyboardIn(RunningProgram& program, const QString& window, const QString& field);
// Types into a box, or chooses the item of a drop-down with that text.
void Type(RunningProgram& program, const QString& target, const QString& text);
// Shows the page of a tab widget with that caption.
void ShowTab(RunningProgram& program, const QString& tabs, const QString& caption);
// From the list sheet's Mail Settings page: a new SMTP server on 127.0.0.1 at `port`, added in
// the Mail Settings sheet; the list sheet is shown again.
void AddOutgoingServer(RunningProgram& program, int port);
// From the list sheet's Mail Settings page: a new POP3 account of `user` on 127.0.0.1 at `port`,
// added in the Mail Settings sheet; the list sheet is shown again.
void AddIncomingAccount(RunningProgram& program, const QString& user, const QString& password,
                        int port);
// In the open Mail Settings sheet: a new POP3 account on 127.0.0.1 at `port`, whose address is
// `login`@example.test.
void AddIncomingAccountInMailSettings(RunningProgram& program, const QString& login,
                                      const QString& password, int port);
// In the open Mail Settings sheet: a new SMTP server on 127.0.0.1 at `port`.
void AddOutgoingServerInMailSettings(RunningProgram& program, int port);
// In the open Mail Settings sheet: Add on the Outgoing Mail page, and the new server's dialog
// left open with "SMTP Server" on 127.0.0.1.
void StartOutgoingServerInMailSettings(RunningProgram& program);
// File > New, "Mailing List", the name on the General page of the list sheet, and OK; the sheet
// is left open for `inSheet` to work in before OK when it is given. A list needs a server to
// send through: with none chosen, the first offered is taken, and one is made when none exists.
void MakeMailingList(RunningProgram& program, const QString& name,
                     const std::function<void()>& inSheet = {});
// Types `file` into the open file dialog and presses its `accept` button ("Save" or "Open").
void ChooseFile(RunningProgram& program, const std::filesystem::path& file, const QString& accept);
// Selects the row of a view whose first column reads `text`.
void SelectRow(RunningProgram& program, const QString& view, const QString& text);
// The texts of the first column of a view's first rows.
QStringList FirstColumn(RunningProgram& program, const QString& view);
// A check box or checkable action is ticked.
bool IsChecked(const QJsonObject& state);
// Ticks the check box `box` unless it is ticked already, and waits until it shows ticked.
void SwitchOn(RunningProgram& program, const QString& box);
// In the list sheet's Mail Settings page: the list reads from the account added last, once the
// page offers it.
void ChooseNewestIncomingAccount(RunningProgram& program);
// Presses Send/Receive as soon as it takes a click: a check the program began by itself holds it
// off until that check ends. False when it never took one within the step's bound.
bool PressSendReceive(RunningProgram& program);
// How often the program's log holds `text`: the log is written as things happen, so it tells
// which mail cycles began and ended and which follow-ups were handed on for sending.
int CountLogLines(const Home& home, const std::string& text);
// Waits until a mail cycle begun after the log held `begunBefore` "Processing started" lines has
// ended: what it fetched is processed by then. A report shows a message as soon as it is fetched,
// and a busy machine puts the processing off.
bool WaitForCycleBegunAfter(RunningProgram& program, const Home& home, int begunBefore);
// Moves the program's clock on by `by`: from then on it runs that far ahead of the wall clock.
void MoveClockForward(RunningProgram& program, std::chrono::seconds by);
// Clicks the item of a list or tree view with that text, as a person's mouse does.
void ClickItem(RunningProgram& program, const QString& view, const QString& text);
// Ticks the check box of the item with that text.
void CheckItem(RunningProgram& program, const QString& view, const QString& text);
// Clicks the widget at the point (x, y) of its own, as into a browser view's text.
void ClickAt(RunningProgram& program, const QString& target, int x, int y);
// Types the text key by key into the widget, such as a browser view that takes no "settext".
void TypeKeys(RunningProgram& program, const QString& target, const QString& text);
// Where the target is on the screen now: x, y, width and height.
std::array<int, 4> ScreenBox(RunningProgram& program, const QString& target);
// Clicks the middle of the target through the display, as a person's mouse does, and types
// `typedAtOnce` right after, before the program has answered the click (DisplayInput.h).
bool ClickInto(RunningProgram& program, const QString& target, std::string_view typedAtOnce = {});

} // namespace journeys

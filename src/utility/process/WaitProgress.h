// The process-wide progress service of long operations. Operations nest: the outermost step opens
// the wait window, every nested step adds its own line to it, and the window goes when the
// outermost step ends. Any thread may begin, advance and end steps; the service keeps its state
// (depth, bar, lines) under one mutex and tells the installed view what changed, in order. The
// GUI installs its wait dialog as the view at start-up; without a view the service only counts,
// so the engine can report progress in a run without display.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QWidget;

// Which steps set the bar's range and which advance it, chosen by the outermost step.
enum WaitBarMode : int {
    WaitBarEveryStep = 1, // every step sets the range and advances
    WaitBarOutermost = 2, // only the outermost step
    WaitBarInnermost = 4, // every step sets the range; only the newest one advances
};

// One line of the wait window: a step under way (or done) of one thread.
struct WaitProgressLine {
    std::string text;
    int level = 0;
    std::thread::id thread;
    bool done = false;
};

struct WaitProgressState {
    int depth = 0;
    int barMode = WaitBarEveryStep;
    int total = 0; // 0: the bar is indeterminate
    int position = 0;
    std::vector<WaitProgressLine> lines;
};

// What the service asks of its window. The service calls it under its mutex, on the thread that
// began, advanced or ended the step: an implementation owning widgets hands the work to the GUI
// thread (in the order of the calls) and never blocks.
class WaitProgressView {
public:
    virtual ~WaitProgressView() = default;
    // The first step began: show the window over the owner (null: the active window), disabling it.
    virtual void Open(QWidget* owner) = 0;
    virtual void InsertLine(int position, const std::string& text, int level) = 0;
    virtual void FinishLine(int position) = 0;
    // Total 0 makes the bar indeterminate.
    virtual void SetRange(int total) = 0;
    virtual void SetPosition(int position) = 0;
    // The last step ended: fill the bar, enable the owner again and remove the window.
    virtual void Close() = 0;
    // The window while it exists; only the GUI thread may use it.
    virtual QWidget* Window() = 0;
    // Runs the GUI thread's waiting events; true when the application was asked to quit.
    virtual bool PumpMessages() = 0;
};

// Installs the view for the whole process (null removes it). A view installed or removed while
// steps are under way sees only what happens from then on.
void SetWaitProgressView(std::shared_ptr<WaitProgressView> view);

// Begins a step and returns its handle (the depth before it).
int BeginWaitProgress(const std::string& text, QWidget* owner, int total, int barMode);
void AdvanceWaitProgress(int step, int amount);
// Gives the bar a new range (0: indeterminate) and starts it over, as beginning a step at that
// depth would; from any thread, so that a worker reports on a step the GUI thread began.
void SetWaitProgressTotal(int step, int total);
// Ends the calling thread's newest step still running.
void EndWaitProgress();
bool IsWaitProgressShown();
// The wait window while shown, else null; the owner of message boxes shown during a step.
QWidget* GetWaitProgressWindow();
// Lets the GUI's waiting events run; does nothing on other threads. True when the application
// was asked to quit meanwhile: the request stays in force, the caller only learns of it.
bool PumpWaitMessages();
// A copy of the service's state, as one moment shows it.
WaitProgressState GetWaitProgressState();

// The guard of one step: the step ends with the guard at the latest.
class CWaitProgress {
public:
    CWaitProgress() = default;
    ~CWaitProgress();
    CWaitProgress(const CWaitProgress&) = delete;
    CWaitProgress& operator=(const CWaitProgress&) = delete;

    // Begins the step. With `skipIfShown` and a step already under way it does nothing and
    // returns false: the caller then works without a line of its own.
    bool Begin(const std::string& text, QWidget* owner, int total, int barMode,
               bool skipIfShown = false);
    // The same with the text of a string-table id (empty when the table has no such id).
    bool BeginFromResource(int stringId, QWidget* owner, int total, int barMode,
                           bool skipIfShown = false);
    // Advances this step's bar; with `pump`, lets the GUI's events run about every 30 ms.
    void Step(int amount = 1, bool pump = true);
    // Ends the step; only on an active guard.
    void End();
    bool IsActive() const { return step_ >= 0; }
    // The step's handle for AdvanceWaitProgress and SetWaitProgressTotal; -1 when inactive.
    int Handle() const { return step_; }

private:
    int step_ = -1;
    std::chrono::steady_clock::time_point lastPump_{};
};

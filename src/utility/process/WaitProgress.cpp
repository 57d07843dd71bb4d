/*
 * Keeps one process-wide record of nested steps and mirrors each change to the installed view.
 * Beginning a step adds a line and raises the depth; ending one marks a line done and lowers it,
 * and the window opens and closes as the depth leaves and returns to zero. The outermost step's
 * bar mode decides which steps may set or move the bar. CWaitProgress wraps one step on top of the
 * free functions and adds timed event pumping.
 */
#include "utility/process/WaitProgress.h"

#include "utility/runtime/StringTable.h"

#include <algorithm>
#include <mutex>

namespace {

// Recursive: a guard's Begin holds it across the whole BeginWaitProgress.
std::recursive_mutex serviceMutex; // guards everything below
WaitProgressState state;
std::shared_ptr<WaitProgressView> installedView;

// The returned copy shares ownership, so the view stays alive for the caller after the lock is
// released, even if another is installed meanwhile.
std::shared_ptr<WaitProgressView> CurrentView()
{
    std::lock_guard lock(serviceMutex);
    return installedView;
}

// A nested step's line goes after the calling thread's last line, so that the lines of each
// thread stay together and in order.
int InsertPosition(std::thread::id thread)
{
    // With lines of threads A, B, A, a new line of B goes to index 2, and one of a thread without
    // lines goes to the end, index 3.
    for (int index = static_cast<int>(state.lines.size()) - 1; index >= 0; --index)
        if (state.lines[index].thread == thread)
            return index + 1;
    return static_cast<int>(state.lines.size());
}

void AddLine(const std::string& text, int level)
{
    std::thread::id thread = std::this_thread::get_id();
    int position = InsertPosition(thread);
    // The list and the view insert at the same index; FinishLine later relies on these positions
    // agreeing.
    state.lines.insert(state.lines.begin() + position,
                       WaitProgressLine{text, level, thread, false});
    if (installedView)
        installedView->InsertLine(position, text, level);
}

// Searches from the end, because a thread's lines stand in the order they began: its last
// unfinished line is its innermost step.
void FinishCallersLine()
{
    std::thread::id thread = std::this_thread::get_id();
    for (int index = static_cast<int>(state.lines.size()) - 1; index >= 0; --index) {
        WaitProgressLine& line = state.lines[index];
        if (line.thread == thread && !line.done) {
            line.done = true;
            if (installedView)
                installedView->FinishLine(index);
            return;
        }
    }
}

bool SetsRange(int step)
{
    return state.barMode == WaitBarEveryStep || state.barMode == WaitBarInnermost ||
           (state.barMode == WaitBarOutermost && step == 0);
}

// With three steps under way, the innermost mode lets only step 2 advance. Once that step ends,
// step 1 becomes the one that may.
bool Advances(int step)
{
    switch (state.barMode) {
    case WaitBarEveryStep:
        return true;
    case WaitBarOutermost:
        return step == 0;
    case WaitBarInnermost:
        return step == state.depth - 1;
    default:
        return false;
    }
}

} // namespace

void SetWaitProgressView(std::shared_ptr<WaitProgressView> view)
{
    std::lock_guard lock(serviceMutex);
    installedView = std::move(view);
}

int BeginWaitProgress(const std::string& text, QWidget* owner, int total, int barMode)
{
    std::lock_guard lock(serviceMutex);
    // Only the outermost step resets the state and picks the bar mode; the mode and owner given by
    // nested steps are ignored.
    if (state.depth == 0) {
        state = WaitProgressState{};
        state.barMode = barMode;
        if (installedView)
            installedView->Open(owner);
    }
    AddLine(text, state.depth);
    // The handle is the depth before the increment, so the outermost step gets 0 and its first
    // nested step 1.
    int step = state.depth++;
    if (SetsRange(step)) {
        state.total = std::max(total, 0);
        state.position = 0;
        if (installedView)
            installedView->SetRange(state.total);
    }
    return step;
}

void AdvanceWaitProgress(int step, int amount)
{
    std::lock_guard lock(serviceMutex);
    if (state.depth < 1 || !Advances(step) || state.total == 0)
        return; // an indeterminate bar shows no position
    // Keeps the position within the range: 8 advanced by 5 of a total of 10 stops at 10, and a
    // negative amount stops at 0.
    state.position = std::clamp(state.position + amount, 0, state.total);
    if (installedView)
        installedView->SetPosition(state.position);
}

void SetWaitProgressTotal(int step, int total)
{
    std::lock_guard lock(serviceMutex);
    // A handle at or above the current depth belongs to a step that has ended.
    if (state.depth <= step || !SetsRange(step))
        return;
    state.total = std::max(total, 0);
    state.position = 0;
    if (installedView)
        installedView->SetRange(state.total);
}

void EndWaitProgress()
{
    std::lock_guard lock(serviceMutex);
    if (state.depth < 1)
        return;
    FinishCallersLine();
    if (--state.depth > 0)
        return;
    // A state read after the end shows a full bar and no lines; the next outermost step starts
    // from a fresh state.
    state.position = state.total;
    state.lines.clear();
    if (installedView)
        installedView->Close();
}

bool IsWaitProgressShown()
{
    std::lock_guard lock(serviceMutex);
    return state.depth > 0;
}

QWidget* GetWaitProgressWindow()
{
    std::shared_ptr<WaitProgressView> view = CurrentView();
    return view && IsWaitProgressShown() ? view->Window() : nullptr;
}

bool PumpWaitMessages()
{
    // Not under the mutex: the events pumped may begin steps, also on other threads.
    std::shared_ptr<WaitProgressView> view = CurrentView();
    return view && view->PumpMessages();
}

WaitProgressState GetWaitProgressState()
{
    std::lock_guard lock(serviceMutex);
    return state;
}

CWaitProgress::~CWaitProgress()
{
    if (IsActive())
        End();
}

bool CWaitProgress::Begin(const std::string& text, QWidget* owner, int total, int barMode,
                          bool skipIfShown)
{
    // Held over both the check and the begin, so no other thread can start a step in between.
    std::lock_guard lock(serviceMutex);
    if (skipIfShown && state.depth > 0)
        return false;
    step_ = BeginWaitProgress(text, owner, total, barMode);
    lastPump_ = std::chrono::steady_clock::now();
    return true;
}

bool CWaitProgress::BeginFromResource(int stringId, QWidget* owner, int total, int barMode,
                                      bool skipIfShown)
{
    return Begin(LoadResourceString(stringId), owner, total, barMode, skipIfShown);
}

void CWaitProgress::Step(int amount, bool pump)
{
    AdvanceWaitProgress(step_, amount);
    if (!pump)
        return;
    // Pumping by time, not by calls: cheap in tight loops, yet the window answers in slow ones.
    auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ >= std::chrono::milliseconds(30)) {
        // Set before pumping, so an event handler that steps this same guard does not pump again
        // at once.
        lastPump_ = now;
        PumpWaitMessages();
    }
}

void CWaitProgress::End()
{
    if (!IsActive())
        return; // ending an inactive guard would end another caller's step
    EndWaitProgress();
    // Makes a later End, or the destructor, do nothing.
    step_ = -1;
}

// The members presenter's progress in the wait window ("Working..."): on the GUI thread with the
// window's events let run while it advances (MembersProgress), or reported by a worker onto a
// step the GUI thread began (WorkerStepProgress). A worker's work that the person may cancel
// reports through CancellableProgress instead.
#pragma once

#include "editors/MembersEditor.h"
#include "utility/process/WaitProgress.h"

#include <atomic>

class QWidget;

class MembersProgress : public MembersEditor::Progress {
public:
    explicit MembersProgress(QWidget* owner) : owner_(owner) {}

    void Begin(int total) override;
    void Step(int count) override;
    void End() override;

private:
    QWidget* owner_;
    CWaitProgress step_;
};

// Each Begin gives the step's bar its range anew; End leaves the step to the thread that began
// it.
class WorkerStepProgress : public MembersEditor::Progress {
public:
    explicit WorkerStepProgress(int step) : step_(step) {}

    void Begin(int total) override { SetWaitProgressTotal(step_, total < 0 ? 0 : total); }
    void Step(int count) override { AdvanceWaitProgress(step_, count); }

private:
    int step_;
};

// Counts that the GUI thread reads when it likes. Once cancelled, Begin and Step throw Cancelled,
// which ends the presenter's operation where it stands.
class CancellableProgress : public MembersEditor::Progress {
public:
    struct Cancelled {};

    void Begin(int total) override;
    void Step(int count) override;

    // From any thread.
    void Cancel() { cancelled_ = true; }
    bool IsCancelled() const { return cancelled_; }
    // -1 until Begin, and for a total that is not known.
    int Total() const { return total_; }
    int Done() const { return done_; }

private:
    void StopIfCancelled() const;

    std::atomic<int> total_{-1};
    std::atomic<int> done_{0};
    std::atomic<bool> cancelled_{false};
};

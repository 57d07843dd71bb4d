// The members presenter's progress in the wait window ("Working..."): on the GUI thread with the
// window's events let run while it advances (MembersProgress), or reported by a worker onto a
// step the GUI thread began (WorkerStepProgress).
#pragma once

#include "editors/MembersEditor.h"
#include "utility/process/WaitProgress.h"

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

// The members presenter's progress shown in the wait window ("Working..."), with the events of
// the GUI let run while it advances, or not (the save on a worker).
#pragma once

#include "editors/MembersEditor.h"
#include "utility/process/WaitProgress.h"

class QWidget;

class MembersProgress : public MembersEditor::Progress {
public:
    MembersProgress(QWidget* owner, bool pump) : owner_(owner), pump_(pump) {}

    void Begin(int total) override;
    void Step(int count) override;
    void End() override;

private:
    QWidget* owner_;
    bool pump_;
    CWaitProgress step_;
};

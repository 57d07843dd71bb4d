// Runs a window's handling of a DeferredCallQueue shortly after work is posted to it, and not at
// all while none comes, so that an idle program's window does not wake every so often. The short
// delay gathers what arrives in a burst into one handling.
#pragma once

#include "controls/DeferredCallQueue.h"

#include <QObject>
#include <QTimer>

#include <functional>

class PostedWorkTimer : public QObject {
public:
    // `handle` runs on the GUI thread `delayMs` after a call was posted to the empty queue, and
    // again at that delay while calls are left after it. The queue outlives the timer.
    PostedWorkTimer(DeferredCallQueue& queue, int delayMs, std::function<void()> handle,
                    QObject* parent);
    ~PostedWorkTimer() override;

    bool IsArmed() const { return timer_.isActive(); }

private:
    void Arm();
    void Fire();

    DeferredCallQueue& queue_;
    QTimer timer_;
    std::function<void()> handle_;
    bool handling_ = false; // a handling may show a modal box: no second one inside it
};

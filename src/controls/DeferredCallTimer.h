// The GUI side of a DeferredCallQueue: a timer of the window that runs the queue's calls on the
// GUI thread, either all the time (results streaming in from a worker) or once, shortly after a
// command handler posted its call. A call that throws tells the user why in the program's error
// box, as its command would have at once, and the calls after it still run.
#pragma once

#include "controls/DeferredCallQueue.h"

#include <QObject>
#include <QTimer>

#include <functional>

class DeferredCallTimer : public QObject {
public:
    // The queue outlives the timer; `parent` is normally the window.
    DeferredCallTimer(DeferredCallQueue& queue, QObject* parent);

    // Runs the queue every `periodMs`; `afterRun` follows each run in which some call ran, so the
    // window can refresh what the calls changed.
    void StartPeriodic(int periodMs, std::function<void()> afterRun = {});
    // Posts the call and runs the queue once, 100 ms from now.
    void PostOnce(DeferredCallQueue::Call call);

private:
    void Run();

    DeferredCallQueue& queue_;
    QTimer timer_;
    std::function<void()> afterRun_;
};

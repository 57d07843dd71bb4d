#include "controls/DeferredCallTimer.h"

#include "utility/runtime/CurrentException.h"

DeferredCallTimer::DeferredCallTimer(DeferredCallQueue& queue, QObject* parent)
    : QObject(parent), queue_(queue)
{
    connect(&timer_, &QTimer::timeout, this, [this] { Run(); });
}

void DeferredCallTimer::StartPeriodic(int periodMs, std::function<void()> afterRun)
{
    afterRun_ = std::move(afterRun);
    timer_.setSingleShot(false);
    timer_.start(periodMs);
}

void DeferredCallTimer::PostOnce(DeferredCallQueue::Call call)
{
    queue_.Post(std::move(call));
    timer_.setSingleShot(true);
    timer_.start(100);
}

// A call that fails says why as its command would have said it at once (an exception must not
// leave a Qt event handler); the calls after it run once the error box is closed, so none is
// lost.
void DeferredCallTimer::Run()
{
    bool ran = false;
    for (;;) {
        try {
            ran = RunDeferredCalls(queue_) || ran;
            break;
        } catch (...) {
            ShowCurrentException();
        }
    }
    if (!ran || !afterRun_)
        return;
    try {
        afterRun_();
    } catch (...) {
        ShowCurrentException();
    }
}

#include "controls/DeferredCallTimer.h"

#include "utility/log/Log.h"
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

void DeferredCallTimer::Run()
{
    // An exception must not leave a Qt event handler: the failed call is logged, and the calls
    // after it in its batch are lost with it.
    try {
        if (RunDeferredCalls(queue_) && afterRun_)
            afterRun_();
    } catch (...) {
        WriteLog(LogLevel::Error, "A deferred call failed; the rest of its batch was dropped: %s",
                 DescribeCurrentException().c_str());
    }
}

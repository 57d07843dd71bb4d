#include "controls/PostedWorkTimer.h"

#include <QMetaObject>

PostedWorkTimer::PostedWorkTimer(DeferredCallQueue& queue, int delayMs,
                                 std::function<void()> handle, QObject* parent)
    : QObject(parent), queue_(queue), handle_(std::move(handle))
{
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    connect(&timer_, &QTimer::timeout, this, [this] { Fire(); });
    // A notice from a worker reaches the timer as an event of the GUI thread; one still on its
    // way when the timer goes is dropped with it.
    queue_.SetPostNotice(
        [this] { QMetaObject::invokeMethod(this, [this] { Arm(); }, Qt::QueuedConnection); });
    if (queue_.HasPending())
        Arm();
}

PostedWorkTimer::~PostedWorkTimer()
{
    queue_.SetPostNotice({});
}

void PostedWorkTimer::Arm()
{
    if (!handling_ && !timer_.isActive())
        timer_.start();
}

void PostedWorkTimer::Fire()
{
    handling_ = true;
    struct Done {
        PostedWorkTimer& timer;
        ~Done()
        {
            timer.handling_ = false;
            if (timer.queue_.HasPending())
                timer.Arm();
        }
    } done{*this};
    handle_();
}

/*
 * Makes one non-blocking pass over the calling thread's events, user input included, so handlers
 * can run in the middle of the caller's loop.
 */
#include "controls/MessagePump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

bool PumpOneMessage()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return false;
    return dispatcher->processEvents(QEventLoop::AllEvents);
}

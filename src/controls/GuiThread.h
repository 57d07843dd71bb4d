// Which thread may touch widgets: the thread of the application object.
#pragma once

#include <QCoreApplication>
#include <QThread>

#include <cassert>

inline bool IsGuiThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Checked builds stop a worker thread that reaches a widget.
inline void AssertGuiThread()
{
    assert(IsGuiThread() && "a worker thread touched a widget");
}

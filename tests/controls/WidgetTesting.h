// Helpers of widget tests: find a named child, make a window the active one, paint the tooltips
// shown, read the balloon tip shown, press Enter.
#pragma once

#include "controls/MessageTip.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

template <typename T>
T* Child(QWidget& parent, const QString& name)
{
    T* child = parent.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
}

inline void ShowActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (QApplication::activeWindow() != &window && waited.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(QApplication::activeWindow(), &window);
}

// Lays out and paints every tooltip shown now, as the screen would; how many there were.
inline int PaintShownToolTips()
{
    int shown = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QTipLabel") && window->isVisible()) {
            window->grab();
            ++shown;
        }
    return shown;
}

// The message of the balloon tip showing now at a control of any window; empty when none shows.
inline QString ShownMessageTip()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* tip = dynamic_cast<CMessageTip*>(window); tip && tip->isVisible())
            return tip->Message();
    return {};
}

inline void PressEnter(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

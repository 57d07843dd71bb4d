// Acts on the next modal message box once it is shown, from the event loop that runs it. The
// returned timer deletes itself after acting; delete it to cancel when no box is expected.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

inline QTimer* WhenBoxShows(std::function<void(QMessageBox&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(*box);
    });
    timer->start();
    return timer;
}

// The box's own buttons in order, without Qt's details button.
inline QList<QAbstractButton*> OwnButtons(QMessageBox& box)
{
    QList<QAbstractButton*> own;
    for (QAbstractButton* button : box.buttons())
        if (box.buttonRole(button) != QMessageBox::ActionRole)
            own.append(button);
    return own;
}

inline QAbstractButton* ButtonWithText(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : OwnButtons(box))
        if (button->text() == text)
            return button;
    return nullptr;
}

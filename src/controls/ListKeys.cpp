/*
 * Runs the callback that belongs to the pressed key before returning; for any other event or key
 * neither callback runs and the result is false.
 */
#include "controls/ListKeys.h"

#include <QKeyEvent>

bool HandleListEditKeys(QEvent* event, const std::function<void()>& edit,
                        const std::function<void()>& remove)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Space) {
        edit();
        return true;
    }
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        remove();
        return true;
    }
    return false;
}

#include "browserviews/EscapeToDialog.h"

#include <QDialog>
#include <QShortcut>

void PassEscapeToDialog(QWidget& view)
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &view);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    // The window is looked up when the key comes: a view may be moved into another after it is
    // made. Outside a dialog, Escape does nothing, as in the page.
    QObject::connect(escape, &QShortcut::activated, &view, [&view] {
        if (auto* dialog = qobject_cast<QDialog*>(view.window()))
            dialog->reject();
    });
}

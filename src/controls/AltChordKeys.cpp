#include "controls/AltChordKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

// The text of a key press is a protected member of the event, and the event goes on to the
// focus widget and its parents after the filter: emptied in place, none of them sees it.
class KeyEventText : public QKeyEvent {
public:
    static void Clear(QKeyEvent& key) { key.*(&KeyEventText::m_text) = QString(); }
};

// The object an event goes to is never called: embedded views (the editor's browser) pass their
// key events through objects of private types. The window the key comes to is emptied already.
class AltChordFilter : public QObject {
public:
    explicit AltChordFilter(QObject* parent) : QObject(parent) { setObjectName("altChordFilter"); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto& key = static_cast<QKeyEvent&>(*event);
        if (!key.modifiers().testFlag(Qt::AltModifier) || key.text().isEmpty())
            return false;
        // An open menu has the keyboard, and its letters choose its items.
        if (qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            return false;
        KeyEventText::Clear(key);
        return false;
    }
};

} // namespace

void InstallAltChordFilter()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application ||
        application->findChild<QObject*>("altChordFilter", Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new AltChordFilter(application));
}

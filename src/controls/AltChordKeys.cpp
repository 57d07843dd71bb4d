#include "controls/AltChordKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

// The text of a key press is a protected member of the event, and the event goes on to the
// focus widget and its parents after the filter: emptied in place, none of them sees it.
class KeyEventText : public QKeyEvent {
public:
    static void Clear(QKeyEvent& key) { key.*(&KeyEventText::m_text) = QString(); }
};

class AltChordFilter : public QObject {
public:
    explicit AltChordFilter(QObject* parent) : QObject(parent) { setObjectName("altChordFilter"); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
            qobject_cast<QMenu*>(watched))
            return false;
        auto& key = static_cast<QKeyEvent&>(*event);
        if (key.modifiers().testFlag(Qt::AltModifier) && !key.text().isEmpty())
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

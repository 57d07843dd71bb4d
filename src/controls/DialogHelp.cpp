#include "controls/DialogHelp.h"

#include "controls/PropertySheetExt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <mutex>

namespace {

std::mutex openerMutex; // guards opener
HelpOpener opener;

HelpOpener CurrentOpener()
{
    std::lock_guard lock(openerMutex);
    return opener;
}

constexpr const char* kHelpContextProperty = "helpContextId";

// A sheet's help is the help of the page it shows; a page without a context of its own falls back
// to the sheet's.
int SheetHelpContext(const QWidget* widget)
{
    const auto* sheet = dynamic_cast<const CPropertySheetExt*>(widget);
    if (!sheet)
        return 0;
    const QWidget* page = sheet->Page(sheet->ActivePageIndex());
    return page ? HelpContextOf(page) : 0;
}

bool IsHelpKey(const QKeyEvent& key)
{
    return key.key() == Qt::Key_F1 && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Whether a key event goes to the widget that takes the keys: the focus widget or one that holds
// it, else the active window. The object the event goes to is only compared, never called:
// embedded views (the editor's browser) pass their key events through objects of private types.
bool GoesToKeyTarget(const QObject* watched)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return watched == QApplication::activeWindow();
    for (QWidget* at = focus; at; at = at->isWindow() ? nullptr : at->parentWidget())
        if (watched == at)
            return true;
    return false;
}

// F1 goes to the help before any shortcut: it claims the key in the shortcut override that comes
// first (so no window's own F1 shortcut runs as well) and opens the help on the key press.
class HelpKeyFilter : public QObject {
public:
    explicit HelpKeyFilter(QObject* parent) : QObject(parent) { setObjectName("helpKeyFilter"); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return false;
        if (!IsHelpKey(*static_cast<QKeyEvent*>(event)) || !HasHelpOpener())
            return false;
        if (!GoesToKeyTarget(watched))
            return false;
        event->accept();
        if (type == QEvent::KeyPress) {
            QWidget* focus = QApplication::focusWidget();
            OpenHelpAt(focus ? focus : QApplication::activeWindow());
        }
        return true;
    }
};

} // namespace

void SetHelpOpener(HelpOpener newOpener)
{
    std::lock_guard lock(openerMutex);
    opener = std::move(newOpener);
}

bool HasHelpOpener()
{
    return static_cast<bool>(CurrentOpener());
}

bool OpenHelp(int helpContextId)
{
    HelpOpener open = CurrentOpener();
    if (!open)
        return false;
    open(helpContextId);
    return true;
}

void SetHelpContext(QWidget* widget, int helpContextId)
{
    widget->setProperty(kHelpContextProperty, helpContextId);
}

int HelpContextOf(const QWidget* widget)
{
    return widget->property(kHelpContextProperty).toInt();
}

void SetDialogHelp(QWidget* window, int dialogId)
{
    SetHelpContext(window, DialogHelpContext(dialogId));
}

int HelpContextAt(const QWidget* widget)
{
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (const int page = SheetHelpContext(at))
            return page;
        if (const int own = HelpContextOf(at))
            return own;
        // Help never reaches past a window into its owner's.
        if (at->isWindow())
            break;
    }
    return 0;
}

bool OpenHelpAt(const QWidget* widget)
{
    return OpenHelp(HelpContextAt(widget));
}

void InstallHelpKey()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application ||
        application->findChild<QObject*>("helpKeyFilter", Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new HelpKeyFilter(application));
}

QPushButton* MakeHelpButton(QWidget* dialog, int dialogId)
{
    SetDialogHelp(dialog, dialogId);
    auto* help = new QPushButton("Help", dialog);
    help->setObjectName("help");
    help->setAutoDefault(false);
    help->setEnabled(HasHelpOpener());
    QObject::connect(help, &QPushButton::clicked, dialog, [help] { OpenHelpAt(help); });
    return help;
}

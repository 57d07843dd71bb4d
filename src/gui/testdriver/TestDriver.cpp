#include "gui/testdriver/TestDriver.h"

#include "controls/ArrivingText.h"
#include "controls/PlainText.h"
#include "controls/UrlLink.h"
#include "engine/RunFlags.h"
#include "utility/process/WakeSignal.h"
#include "utility/time/Clock.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Qt's own entry to its shortcut map, as its test library uses it.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* object, ulong timestamp, int key,
                                               Qt::KeyboardModifiers modifiers,
                                               const QString& text = QString(),
                                               bool autorepeat = false, ushort count = 1);

namespace {

QString AccessibleName(QObject* object)
{
    if (auto* action = qobject_cast<QAction*>(object))
        return action->text().remove('&');
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return {};
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name).remove('&') : QString();
}

bool Matches(QObject* object, const QString& step)
{
    return object->objectName() == step || AccessibleName(object) == step;
}

bool IsShown(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    return !widget || widget->isVisible();
}

// The object named `step` at or below the roots; a shown one before a hidden one.
QObject* FindStep(const QList<QObject*>& roots, const QString& step)
{
    QObject* hidden = nullptr;
    for (QObject* root : roots) {
        QList<QObject*> candidates = root->findChildren<QObject*>();
        candidates.prepend(root);
        for (QObject* candidate : candidates) {
            if (!Matches(candidate, step))
                continue;
            if (IsShown(candidate))
                return candidate;
            if (!hidden)
                hidden = candidate;
        }
    }
    return hidden;
}

QObject* FindTarget(const QString& path)
{
    QList<QObject*> roots;
    for (QWidget* window : QApplication::topLevelWidgets())
        roots.append(window);
    QObject* found = nullptr;
    for (const QString& step : path.split('/', Qt::SkipEmptyParts)) {
        found = FindStep(roots, step);
        if (!found)
            return nullptr;
        roots = {found};
    }
    return found;
}

QString NameOf(QObject* object)
{
    return object->objectName().isEmpty()
               ? QString(object->metaObject()->className()) + " \"" + AccessibleName(object) + "\""
               : object->objectName();
}

QString WindowStateText(QWidget* window)
{
    if (window->isMinimized())
        return "minimized";
    if (window->isMaximized())
        return "maximized";
    return "normal";
}

// The texts of a view's first rows, one array of column texts a row: enough to see what a
// person sees at the top of the view without copying a large model.
QJsonArray ItemTexts(QAbstractItemView* view)
{
    constexpr int kShownRows = 50;
    QJsonArray rows;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return rows;
    for (int row = 0; row < std::min(model->rowCount(), kShownRows); ++row) {
        QJsonArray columns;
        for (int column = 0; column < model->columnCount(); ++column)
            columns.append(model->index(row, column).data().toString());
        rows.append(columns);
    }
    return rows;
}

// The links of the page a text browser shows in its visible part, each with the middle of its
// text in the browser's own coordinates: a test clicks them where a person would.
QJsonArray ShownLinks(const QTextBrowser& browser)
{
    constexpr int kListedLinks = 50;
    QJsonArray links;
    QTextDocument* document = browser.document();
    for (QTextBlock block = document->begin(); block.isValid() && links.size() < kListedLinks;
         block = block.next()) {
        for (QTextBlock::iterator part = block.begin(); !part.atEnd(); ++part) {
            const QTextFragment fragment = part.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isAnchor())
                continue;
            QTextCursor cursor(document);
            cursor.setPosition(fragment.position() + fragment.length() / 2);
            const QPoint middle = browser.cursorRect(cursor).center();
            if (!browser.viewport()->rect().contains(middle))
                continue;
            const QPoint at = browser.viewport()->mapTo(&browser, middle);
            links.append(QJsonObject{{"href", fragment.charFormat().anchorHref()},
                                     {"text", fragment.text()},
                                     {"at", QJsonArray{at.x(), at.y()}}});
        }
    }
    return links;
}

// The window with the frame that the window manager names on it (_NET_FRAME_EXTENTS), or alone
// while it names none. Qt keeps the frame it finds the first time it is asked: asked while the
// manager is still framing a new window, it keeps a frame of 1 by 1 for good, and the program's
// own placing beside that window goes wrong. The driver asks the display itself, so that its
// polls leave the program's answer alone.
QRect FrameOnDisplay(const QWidget& window)
{
    const QRect inner(window.mapToGlobal(QPoint(0, 0)), window.size());
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window.internalWinId())
        return inner;
    xcb_connection_t* connection = x11->connection();
    // Asked of the display until a window manager has made it: the driver polls windows every
    // few milliseconds.
    static xcb_atom_t extentsAtom = XCB_ATOM_NONE;
    if (extentsAtom == XCB_ATOM_NONE) {
        constexpr char kExtents[] = "_NET_FRAME_EXTENTS";
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 1, sizeof kExtents - 1, kExtents), nullptr),
            &std::free);
        if (atom)
            extentsAtom = atom->atom;
    }
    if (extentsAtom == XCB_ATOM_NONE)
        return inner;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> extents(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, xcb_window_t(window.internalWinId()),
                                                extentsAtom, XCB_ATOM_CARDINAL, 0, 4),
                               nullptr),
        &std::free);
    if (!extents || xcb_get_property_value_length(extents.get()) != 4 * sizeof(std::uint32_t))
        return inner;
    // Left, right, top, bottom.
    const auto* edge = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
    return inner.adjusted(-int(edge[0]), -int(edge[2]), int(edge[1]), int(edge[3]));
}

QJsonObject WidgetState(QWidget* widget)
{
    QJsonObject state;
    state["visible"] = widget->isVisible();
    state["enabled"] = widget->isEnabled();
    state["active"] = widget->isActiveWindow();
    state["windowState"] = WindowStateText(widget->window());
    state["title"] = widget->window()->windowTitle();
    state["modal"] = QApplication::activeModalWidget() == widget;
    // The pointer's shape over the widget: the program's own over every window while one is set
    // (the busy cursor while a page waits for the desktop), else the widget's.
    const QCursor* programCursor = QGuiApplication::overrideCursor();
    state["cursor"] = QMetaEnum::fromType<Qt::CursorShape>().valueToKey(
        (programCursor ? *programCursor : widget->cursor()).shape());
    // The widget the keys go to, as Qt sees it; a test checks that through the display's keys.
    state["focused"] = widget->hasFocus();
    if (widget->isWindow())
        state["focusWidget"] = widget->focusWidget() ? widget->focusWidget()->objectName() : "";
    // A window's native window: a test sees when Qt made it anew, which the window manager would
    // place anew.
    if (widget->isWindow() && widget->internalWinId())
        state["nativeWindow"] = QString::number(widget->internalWinId());
    const QRect box(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    state["geometry"] = QJsonArray{box.x(), box.y(), box.width(), box.height()};
    if (auto* label = qobject_cast<QLabel*>(widget))
        state["text"] = label->text();
    else if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        state["text"] = box->text();
        state["content"] = box->informativeText();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        state["text"] = button->text();
        state["checked"] = button->isChecked();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        state["text"] = edit->text();
    else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        state["text"] = combo->currentText();
        QJsonArray items;
        for (int index = 0; index < combo->count(); ++index)
            items.append(combo->itemText(index));
        state["items"] = items;
    }
    else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        state["rows"] = view->model() ? view->model()->rowCount() : 0;
        state["currentRow"] = view->currentIndex().row();
        state["cells"] = ItemTexts(view);
    }
    // A browser view tells which page it shows, so a test can read what a person sees there.
    if (const QVariant url = widget->property("url"); url.canConvert<QUrl>() && !url.isNull())
        state["url"] = url.toUrl().toString();
    // What a text box or a log shows, as a person reads it.
    if (auto* rich = qobject_cast<QTextEdit*>(widget))
        state["text"] = rich->toPlainText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        state["text"] = plain->toPlainText();
    if (auto* browser = qobject_cast<QTextBrowser*>(widget)) {
        state["url"] = browser->source().toString();
        state["links"] = ShownLinks(*browser);
    }
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        state["scrolled"] = area->verticalScrollBar()->value();
    // Where a person finds it on the screen, to point at it through the display.
    const QPoint onScreen = widget->mapToGlobal(QPoint(0, 0));
    state["screen"] = QJsonArray{onScreen.x(), onScreen.y(), widget->width(), widget->height()};
    // A window's frame, title bar and all, as the window manager drew it around the window.
    if (widget->isWindow()) {
        const QRect frame = FrameOnDisplay(*widget);
        state["frame"] = QJsonArray{frame.x(), frame.y(), frame.width(), frame.height()};
    }
    return state;
}

QJsonObject ObjectState(QObject* object)
{
    QJsonObject state;
    if (auto* widget = qobject_cast<QWidget*>(object))
        state = WidgetState(widget);
    else if (auto* action = qobject_cast<QAction*>(object)) {
        state["visible"] = action->isVisible();
        state["enabled"] = action->isEnabled();
        state["checked"] = action->isChecked();
        state["text"] = action->text();
    } else if (auto* tray = qobject_cast<QSystemTrayIcon*>(object)) {
        state["visible"] = tray->isVisible();
        state["available"] = QSystemTrayIcon::isSystemTrayAvailable();
    }
    state["class"] = object->metaObject()->className();
    state["name"] = NameOf(object);
    return state;
}

QJsonArray Windows()
{
    QJsonArray windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            windows.append(ObjectState(window));
    return windows;
}

bool InsideScrolledContent(QWidget* widget, QWidget* window)
{
    for (QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up); area && area->viewport() != widget)
            return true;
    return false;
}

// A label whose text does not fit in its box: part of it is not shown.
bool TextIsCut(QLabel* label)
{
    if (label->text().isEmpty() || label->width() <= 0)
        return false;
    if (label->wordWrap())
        return label->heightForWidth(label->width()) > label->height();
    const QSize needed = label->minimumSizeHint();
    return needed.width() > label->width() || needed.height() > label->height();
}

// A caption written with a mnemonic ("&Name:") or a doubled ampersand ("A && B") whose label has
// no buddy: Qt shows the ampersands as typed instead of underlining the letter.
bool ShowsBareMnemonic(QLabel* label)
{
    if (label->buddy() || label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        return false;
    static const QRegularExpression mnemonic("&[\\w&]");
    return mnemonic.match(label->text()).hasMatch();
}

// A text just set is laid out on a later turn of the event loop; a person sees the window only
// after that, so the picture and the measures are taken after it too.
void SettlePendingLayouts()
{
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace

QStringList WindowLayoutFaults(QWidget* window)
{
    SettlePendingLayouts();
    QStringList faults;
    const QRect area = window->rect();
    int shownChildren = 0;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->isWindow() || widget->window() != window)
            continue;
        if (widget->width() > 0 && widget->height() > 0)
            ++shownChildren;
        if (InsideScrolledContent(widget, window))
            continue;
        const QRect box(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!area.contains(box))
            faults.append(NameOf(widget) + " lies outside its window");
        if (auto* label = qobject_cast<QLabel*>(widget); label && TextIsCut(label))
            faults.append(NameOf(widget) + " cuts its text \"" + label->text() + "\"");
        if (auto* label = qobject_cast<QLabel*>(widget); label && ShowsBareMnemonic(label))
            faults.append(NameOf(widget) + " shows the ampersand of \"" + label->text() + "\"");
    }
    if (area.isEmpty() || shownChildren == 0)
        faults.append(NameOf(window) + " is empty");
    return faults;
}

namespace {

bool Click(QObject* object)
{
    if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        button->click();
        return true;
    }
    if (auto* action = qobject_cast<QAction*>(object)) {
        action->trigger();
        return true;
    }
    if (auto* link = dynamic_cast<CURLLink*>(object))
        return link->Activate();
    return false;
}

bool SetText(QObject* object, const QString& text)
{
    // As typed and chosen by a person: dialogs that follow only the user's edits and choices
    // (textEdited, activated) see the change too.
    if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        edit->selectAll();
        edit->insert(text);
        ShapeArrivals(*edit);
        if (EditedText(*edit) != text.toStdString())
            edit->setText(text);
    }
    else if (auto* rich = qobject_cast<QTextEdit*>(object))
        rich->setPlainText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(object))
        plain->setPlainText(text);
    else if (auto* spin = qobject_cast<QSpinBox*>(object))
        spin->setValue(text.toInt());
    else if (auto* combo = qobject_cast<QComboBox*>(object)) {
        const int index = combo->findText(text);
        if (index < 0 && !combo->isEditable())
            return false;
        combo->setCurrentText(text);
        if (index >= 0) {
            Q_EMIT combo->activated(index);
            Q_EMIT combo->textActivated(text);
        }
    } else
        return false;
    return true;
}

bool ShowWindow(QWidget* window, const QString& show)
{
    if (show == "minimized")
        window->showMinimized();
    else if (show == "normal")
        window->showNormal();
    else if (show == "close")
        window->close();
    else
        return false;
    return true;
}

// The first item of the view's model, at any depth, whose text reads `text`.
QModelIndex FindItem(const QAbstractItemModel& model, const QString& text,
                     const QModelIndex& parent = {})
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (index.data().toString() == text)
            return index;
        if (const QModelIndex inner = FindItem(model, text, index); inner.isValid())
            return inner;
    }
    return {};
}

// The left button pressed and released at a point of the receiver.
void SendLeftClick(QWidget* receiver, const QPointF& point)
{
    const QPointF global = receiver->mapToGlobal(point);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, point, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(receiver, &event);
    }
}

// A person's click on the item: pressed and released in the middle of its row.
void ClickItem(QAbstractItemView* view, const QModelIndex& index)
{
    view->scrollTo(index);
    SendLeftClick(view->viewport(), view->visualRect(index).center());
}

// The widget that takes a widget's input: a browser view's own, else the widget.
QWidget* InputReceiver(QWidget* widget)
{
    return widget->focusProxy() ? widget->focusProxy() : widget;
}

// A person's click at a point of the widget, such as into a browser view's text.
void ClickAt(QWidget* widget, const QPointF& point)
{
    widget->activateWindow();
    widget->setFocus(Qt::MouseFocusReason);
    SendLeftClick(InputReceiver(widget), point);
}

// Typed key by key into the widget, or into the one that takes its keys (a browser view's).
void TypeKeys(QWidget* widget, const QString& text)
{
    widget->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    QWidget* receiver = InputReceiver(widget);
    for (const QChar character : text) {
        const int key = character == '\n' ? int(Qt::Key_Return) : int(character.toUpper().unicode());
        const QString typed = character == '\n' ? QString("\r") : QString(character);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, typed);
            QApplication::sendEvent(receiver, &event);
        }
    }
}

constexpr qint64 kActivationWaitMs = 3000;

// Presses a key combination as the window system delivers it: the shortcut map first (menu bar
// mnemonics, command keys), then the focus widget when no shortcut took it. A target inside a
// window gets the focus first, as a person's click into it gives it.
void PressKeys(QWidget* target, const QKeySequence& keys)
{
    if (keys.isEmpty())
        return;
    const QKeyCombination combination = keys[0];
    const int key = int(combination.key());
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    QWidget* window = target->window();
    // Shortcuts of a window (the menu bar's Alt keys among them) answer only once it is active,
    // and the window system makes it so a moment after the request.
    window->activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (!window->isActiveWindow() && waited.elapsed() < kActivationWaitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (target != window)
        target->setFocus(Qt::MouseFocusReason);
    if (qt_sendShortcutOverrideEvent(window, 0, key, modifiers))
        return;
    QWidget* receiver = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, modifiers);
        QApplication::sendEvent(receiver, &event);
    }
}

QJsonObject Fail(const QString& reason)
{
    return {{"ok", false}, {"error", reason}};
}

// The program's "now" moved on for a journey: the wall clock plus every move so far. The clock
// is replaced at the first move only, so a run that never moves it keeps the plain one.
QJsonObject MoveProgramClockForward(qint64 seconds)
{
    static std::atomic<qint64> movedSeconds{0};
    static std::once_flag replaced;
    if (seconds < 0)
        return Fail("the clock only moves forward");
    std::call_once(replaced, [] {
        Clock::Instance().SetFunction([] {
            return boost::posix_time::second_clock::local_time() +
                   boost::posix_time::seconds(long(movedSeconds.load()));
        });
    });
    movedSeconds += seconds;
    // The engine's threads wait for the next due time by the old clock: they look again now.
    EngineWakeSignal().Raise();
    return {{"ok", true}, {"movedSeconds", movedSeconds.load()}};
}

// The tab whose caption reads `text` (without its mnemonic), or -1.
int TabIndex(QTabWidget* tabs, const QString& text)
{
    for (int index = 0; index < tabs->count(); ++index)
        if (tabs->tabText(index).remove('&') == text)
            return index;
    return -1;
}

// Selects one row of a view as a person's click on it does; false when the view has no such row.
bool SelectRow(QAbstractItemView* view, int row)
{
    if (!view || !view->model() || row < 0 || row >= view->model()->rowCount())
        return false;
    const QModelIndex index = view->model()->index(row, 0);
    view->setCurrentIndex(index);
    view->selectionModel()->select(index,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

// Carries out the request; work that may open a modal window goes to `later`.
QJsonObject Answer(const QJsonObject& request, std::function<void()>& later)
{
    const QString op = request["op"].toString();
    if (op == "windows")
        return {{"ok", true}, {"windows", Windows()}};
    if (op == "clock")
        return MoveProgramClockForward(request["forward"].toInteger(-1));
    const QString path = request["target"].toString();
    QObject* target = FindTarget(path);
    if (!target)
        return Fail("no \"" + path + "\"");
    auto* widget = qobject_cast<QWidget*>(target);
    QJsonObject reply{{"ok", true}};
    if (op == "state") {
        reply["state"] = ObjectState(target);
    } else if (op == "click") {
        if (!qobject_cast<QAbstractButton*>(target) && !qobject_cast<QAction*>(target) &&
            !dynamic_cast<CURLLink*>(target))
            return Fail(path + " cannot be clicked");
        // What a person cannot click is not clicked for them.
        auto* action = qobject_cast<QAction*>(target);
        if ((widget && (!widget->isVisible() || !widget->isEnabled())) ||
            (action && !action->isEnabled()))
            return Fail(path + " is hidden or disabled");
        later = [object = QPointer<QObject>(target)] {
            if (object)
                Click(object);
        };
    } else if (op == "settext") {
        if (!SetText(target, request["text"].toString()))
            return Fail(path + " takes no text");
    } else if (op == "item") {
        auto* view = qobject_cast<QAbstractItemView*>(target);
        const QModelIndex index = view && view->model()
                                      ? FindItem(*view->model(), request["text"].toString())
                                      : QModelIndex();
        if (!index.isValid())
            return Fail(path + " has no item \"" + request["text"].toString() + "\"");
        const bool check = request["action"].toString() == "check";
        later = [view = QPointer<QAbstractItemView>(view), index = QPersistentModelIndex(index),
                 check] {
            if (view && index.isValid() && check)
                view->model()->setData(index, Qt::Checked, Qt::CheckStateRole);
            else if (view && index.isValid())
                ClickItem(view, index);
        };
    } else if (op == "clickat" && widget) {
        const QJsonArray at = request["at"].toArray();
        later = [widget = QPointer<QWidget>(widget), point = QPointF(at[0].toDouble(), at[1].toDouble())] {
            if (widget)
                ClickAt(widget, point);
        };
    } else if (op == "keys" && widget) {
        later = [widget = QPointer<QWidget>(widget), text = request["text"].toString()] {
            if (widget)
                TypeKeys(widget, text);
        };
    } else if (op == "shortcut" && widget) {
        const QKeySequence keys(request["keys"].toString());
        if (keys.isEmpty())
            return Fail("no keys \"" + request["keys"].toString() + "\"");
        later = [widget = QPointer<QWidget>(widget), keys] {
            if (widget)
                PressKeys(widget, keys);
        };
    } else if (op == "tab") {
        auto* tabs = qobject_cast<QTabWidget*>(target);
        const int index = tabs ? TabIndex(tabs, request["text"].toString()) : -1;
        if (index < 0)
            return Fail(path + " has no tab \"" + request["text"].toString() + "\"");
        later = [tabs = QPointer<QTabWidget>(tabs), index] {
            if (tabs)
                tabs->setCurrentIndex(index);
        };
    } else if (op == "select") {
        if (!SelectRow(qobject_cast<QAbstractItemView*>(target), request["row"].toInt()))
            return Fail(path + " has no row " + QString::number(request["row"].toInt()));
    } else if (op == "window" && widget) {
        const QString show = request["show"].toString();
        later = [window = QPointer<QWidget>(widget->window()), show] {
            if (window)
                ShowWindow(window, show);
        };
    } else if (op == "grab" && widget) {
        SettlePendingLayouts();
        if (!widget->window()->grab().save(request["file"].toString()))
            return Fail("cannot save " + request["file"].toString());
    } else if (op == "look" && widget) {
        const QImage picture = widget->grab().toImage();
        const QByteArrayView pixels(picture.constBits(), picture.sizeInBytes());
        reply["look"] = QString(QCryptographicHash::hash(pixels, QCryptographicHash::Sha1).toHex());
    } else if (op == "layout" && widget) {
        reply["faults"] = QJsonArray::fromStringList(WindowLayoutFaults(widget->window()));
    } else {
        return Fail("no request \"" + op + "\" for " + path);
    }
    return reply;
}

// The modal window that was up when each running action began, innermost last. An action still
// running with no new modal window of its own (waiting in an event loop for a page or a thread)
// holds a person's next input until it ends, as a busy window does.
std::vector<QPointer<QWidget>>& RunningActions()
{
    static std::vector<QPointer<QWidget>> running;
    return running;
}

bool ActionHoldsInput()
{
    const std::vector<QPointer<QWidget>>& running = RunningActions();
    return !running.empty() && running.back() == QApplication::activeModalWidget();
}

void RunAction(const std::function<void()>& action)
{
    RunningActions().emplace_back(QApplication::activeModalWidget());
    action();
    RunningActions().pop_back();
}

bool IsInput(const QJsonObject& request)
{
    static const QStringList inputs = {"click",   "settext", "item", "keys",
                                       "clickat", "tab",     "shortcut"};
    return inputs.contains(request["op"].toString());
}

void OnRequest(QLocalSocket* socket)
{
    constexpr const char* kHeldRequest = "heldRequest";
    constexpr int kHoldRetryMs = 20;
    for (;;) {
        QByteArray line = socket->property(kHeldRequest).toByteArray();
        if (line.isEmpty() && !socket->canReadLine())
            return;
        if (line.isEmpty())
            line = socket->readLine();
        const QJsonObject request = QJsonDocument::fromJson(line).object();
        if (IsInput(request) && ActionHoldsInput()) {
            socket->setProperty(kHeldRequest, line);
            QTimer::singleShot(kHoldRetryMs, socket, [socket] { OnRequest(socket); });
            return;
        }
        socket->setProperty(kHeldRequest, QByteArray());
        std::function<void()> later;
        const QJsonObject reply = Answer(request, later);
        socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + "\n");
        socket->flush();
        if (later)
            QTimer::singleShot(0, qApp, [later] { RunAction(later); });
    }
}

} // namespace

void StartTestDriverWhenAsked(QObject* owner)
{
    const QString path = qEnvironmentVariable("PURSUIVO_TEST_DRIVER");
    if (path.isEmpty())
        return;
    auto* server = new QLocalServer(owner);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        qWarning("test driver: cannot listen on %s", qPrintable(path));
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [socket] { OnRequest(socket); });
        }
    });
}

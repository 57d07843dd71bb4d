/*
 * Walks down a chain of modal dialogs and back up again. Each dialog blocks its opener inside a
 * nested event loop, so a timer started before the opening is what carries on the work within the
 * new dialog. OpenAndGoDown and GoDown call each other once per level; the last level runs the
 * action, and each level then closes its own dialog as the calls return, which lets the opener's
 * blocked call finish.
 */
#include "DialogWay.h"

#include "PersonControls.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace roundtrip {

namespace {

// The search also reaches buttons of dialogs parented to this one, so the window check keeps a
// child dialog's "ok" from being taken.
QAbstractButton* OwnButton(QWidget& dialog, const char* name)
{
    for (auto* button : dialog.findChildren<QAbstractButton*>(name))
        if (button->window() == &dialog)
            return button;
    return nullptr;
}

} // namespace

void PressClosing(QWidget& dialog, bool confirm)
{
    QAbstractButton* button = OwnButton(dialog, confirm ? "ok" : "cancel");
    // A wizard shows Finish on its last page in place of OK.
    if (QAbstractButton* finish = OwnButton(dialog, "finish");
        confirm && finish && finish->isVisibleTo(&dialog))
        button = finish;
    if (!button)
        button = OwnButton(dialog, "close");
    for (auto* box : dialog.findChildren<QDialogButtonBox*>())
        if (!button && box->window() == &dialog)
            button = static_cast<QAbstractButton*>(
                box->button(confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel));
    if (button)
        button->click();
    else if (auto* save = dialog.findChild<QAction*>("ID_COMMIT"); save && confirm)
        save->trigger();
    else if (!confirm)
        dialog.close();
    else
        ADD_FAILURE() << dialog.objectName().toStdString() << " has no OK";
    QApplication::processEvents();
}

namespace {

bool Close(QWidget& dialog, bool confirm)
{
    // Closing may delete the dialog; the guarded pointer then turns null instead of dangling.
    QPointer<QWidget> open(&dialog);
    PressClosing(dialog, confirm);
    if (open && open->isVisible()) {
        ADD_FAILURE() << dialog.objectName().toStdString() << " stayed open";
        // Rejecting ends the dialog's event loop, so the opener returns and the test fails rather
        // than hangs.
        if (auto* modal = qobject_cast<QDialog*>(open.data()))
            modal->reject();
        return false;
    }
    return true;
}

bool GoDown(QWidget& dialog, std::vector<std::string> way, const std::function<void(QWidget&)>& act,
            bool confirm);

// Runs `open`, which shows a modal dialog, and goes down from that dialog.
bool OpenAndGoDown(const std::function<void()>& open, const std::vector<std::string>& way,
                   const std::function<void(QWidget&)>& act, bool confirm)
{
    // One level down the parent dialog is already the active modal; remembering it keeps the timer
    // from taking it for the new one.
    QWidget* before = QApplication::activeModalWidget();
    bool opened = false;
    bool closed = false;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == before || !modal->isVisible())
            return;
        // Stopped first, since event loops run further down would fire it again.
        timer.stop();
        opened = true;
        closed = GoDown(*modal, way, act, confirm);
    });
    timer.start();
    open();
    // A command may open its dialog from a deferred call.
    QElapsedTimer waited;
    waited.start();
    while (!opened && waited.elapsed() < kHangBound)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    timer.stop();
    EXPECT_TRUE(opened) << "no dialog opened";
    return opened && closed;
}

// With the way "accounts=Lists", "edit", "moreSettings", the first dialog selects Lists and
// presses edit, the second presses moreSettings, and the third has no steps left and runs the
// action.
bool GoDown(QWidget& dialog, std::vector<std::string> way, const std::function<void(QWidget&)>& act,
            bool confirm)
{
    bool wentDown = true;
    while (!way.empty() && way.front().find('=') != std::string::npos) {
        Select(dialog, way.front());
        way.erase(way.begin());
    }
    if (way.empty()) {
        act(dialog);
    } else {
        const std::string trigger = way.front();
        way.erase(way.begin());
        wentDown = OpenAndGoDown([&] { Press(dialog, trigger); }, way, act, confirm);
    }
    // Close comes first so that the dialog is closed even when a deeper level failed.
    return Close(dialog, confirm) && wentDown;
}

} // namespace

bool WithDialog(const Opener& open, const std::vector<std::string>& way,
                const std::function<void(QWidget&)>& act, bool confirm)
{
    return OpenAndGoDown(open, way, act, confirm);
}

} // namespace roundtrip

// The text a job preview's browser shows, for the tests that look at its pages.
#pragma once

#include "browserviews/MessagePreviewControl.h"
#include "messageeditor/JobPreviewDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

// The dialog's browser view: the module's own preview (its type links the tests with the module,
// which the dialog then finds loaded).
inline CMessagePreviewControl& PreviewControl(const CJobPreviewDialog& dialog)
{
    auto* preview = dynamic_cast<CMessagePreviewControl*>(dialog.GetPreviewControl());
    if (!preview)
        throw std::logic_error("the dialog shows no browser preview");
    return *preview;
}

// Runs `act` from the event loop of the job preview that is the modal window once its browser
// view is in place: the view's module loads while events run, so a timer due at once can come
// while the dialog is still being made.
inline void WhenPreviewReady(std::function<void(CJobPreviewDialog&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        auto* dialog = dynamic_cast<CJobPreviewDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || !dialog->GetPreviewControl())
            return;
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start();
}

// The text once it holds `expected` (the browser loads pages on its own time), or what it shows
// after a minute (a hang detector: a busy machine may keep the browser's processes waiting).
inline std::string ShownPageText(CJobPreviewDialog& dialog, const std::string& expected)
{
    QWebEnginePage* page = PreviewControl(dialog).page();
    // The answer may come after this function gave up waiting: it writes into shared state.
    auto shown = std::make_shared<std::pair<bool, std::string>>();
    std::string text;
    QElapsedTimer clock;
    clock.start();
    while (text.find(expected) == std::string::npos && clock.elapsed() < 60000) {
        shown->first = false;
        page->toPlainText([shown](const QString& page) { *shown = {true, page.toStdString()}; });
        while (!shown->first && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        text = shown->second;
    }
    return text;
}

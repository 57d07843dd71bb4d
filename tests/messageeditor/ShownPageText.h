// The text a job preview's browser shows, for the tests that look at its pages.
#pragma once

#include "browserviews/MessagePreviewControl.h"
#include "messageeditor/JobPreviewDialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWebEnginePage>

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

// The text a job preview's browser shows, for the tests that look at its pages.
#pragma once

#include "messageeditor/JobPreviewDialog.h"
#include "messageeditor/MessagePreviewControl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWebEnginePage>

#include <memory>
#include <string>
#include <utility>

// The text once it holds `expected` (the browser loads pages on its own time), or what it shows
// after ten seconds.
inline std::string ShownPageText(CJobPreviewDialog& dialog, const std::string& expected)
{
    QWebEnginePage* page = dialog.GetPreviewControl()->page();
    // The answer may come after this function gave up waiting: it writes into shared state.
    auto shown = std::make_shared<std::pair<bool, std::string>>();
    std::string text;
    QElapsedTimer clock;
    clock.start();
    while (text.find(expected) == std::string::npos && clock.elapsed() < 10000) {
        shown->first = false;
        page->toPlainText([shown](const QString& page) { *shown = {true, page.toStdString()}; });
        while (!shown->first && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        text = shown->second;
    }
    return text;
}

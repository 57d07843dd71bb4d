// The page area of the job preview: a browser view that shows a page file written by the preview
// pane. It is read-only and runs no script of the page. A click on a link
// of the message does not leave the preview, and a local page may not reach the web: pictures of
// a message that live there are not fetched, so previewing never tells a sender that the mail
// was opened.
#pragma once

#include "browserviews/MessagePreview.h"

#include <QWebEngineView>

class CMessagePreviewControl : public QWebEngineView, public IMessagePreview {
public:
    explicit CMessagePreviewControl(QWidget* parent);

    QWidget* Widget() override { return this; }
    void Navigate(const std::filesystem::path& page) override;
};

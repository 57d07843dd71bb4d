// The page area of the job preview: a browser view that shows a page file written by the preview
// pane (MessagePreviewEditor). It is read-only and runs no script of the page. A click on a link
// of the message does not leave the preview, and a local page may not reach the web: pictures of
// a message that live there are not fetched, so previewing never tells a sender that the mail
// was opened.
#pragma once

#include "deliverydaemon/JobPreviewPane.h"

#include <QWebEngineView>

class CMessagePreviewControl : public QWebEngineView,
                               public MessageViewer::MessagePreviewEditor::View {
public:
    explicit CMessagePreviewControl(QWidget* parent);

    // Shows the page file, replacing what was shown.
    void Navigate(const std::filesystem::path& page) override;
};

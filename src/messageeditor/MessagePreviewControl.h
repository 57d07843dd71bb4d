// The page area of the job preview: a browser control that shows a page file written by the
// preview pane (MessagePreviewEditor). It reads only local files: pictures of a message that
// live on the web are not fetched, so previewing never tells a sender that the mail was opened.
#pragma once

#include "deliverydaemon/JobPreviewPane.h"

#include <QTextBrowser>

class CMessagePreviewControl : public QTextBrowser,
                               public MessageViewer::MessagePreviewEditor::View {
public:
    explicit CMessagePreviewControl(QWidget* parent);

    // Shows the page file, replacing what was shown.
    void Navigate(const std::filesystem::path& page) override;
};

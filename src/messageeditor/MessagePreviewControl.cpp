#include "messageeditor/MessagePreviewControl.h"

#include <QString>
#include <QUrl>

CMessagePreviewControl::CMessagePreviewControl(QWidget* parent) : QTextBrowser(parent)
{
    // A click on a link of the message must not leave the preview.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void CMessagePreviewControl::Navigate(const std::filesystem::path& page)
{
    clearHistory();
    setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())),
              QTextDocument::HtmlResource);
}

/*
 * Keeps a web view on the one local page file it was last told to show.
 */
#include "browserviews/MessagePreviewControl.h"

#include "browserviews/EscapeToDialog.h"
#include "browserviews/LoadedPageOnly.h"

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

CMessagePreviewControl::CMessagePreviewControl(QWidget* parent)
    : QWebEngineView(parent)
{
    CLoadedPageOnly::ConfineView(*this);
    PassEscapeToDialog(*this);
}

void CMessagePreviewControl::Navigate(const std::filesystem::path& page)
{
    // The cast is unchecked: the view's page must be a CLoadedPageOnly here.
    static_cast<CLoadedPageOnly*>(this->page())
        ->LoadOnly(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

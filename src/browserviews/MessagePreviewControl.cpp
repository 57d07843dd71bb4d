#include "browserviews/MessagePreviewControl.h"

#include "browserviews/LoadedPageOnly.h"

#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>

CMessagePreviewControl::CMessagePreviewControl(QWidget* parent)
    : QWebEngineView(parent)
{
    setPage(new CLoadedPageOnly(this));
    QWebEngineSettings* settings = page()->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void CMessagePreviewControl::Navigate(const std::filesystem::path& page)
{
    static_cast<CLoadedPageOnly*>(this->page())
        ->LoadOnly(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

/*
 * Confines a browser view to one file: LoadOnly records the address, and each navigation request
 * is checked against it.
 */
#include "browserviews/LoadedPageOnly.h"

#include <QWebEngineSettings>
#include <QWebEngineView>

CLoadedPageOnly* CLoadedPageOnly::ConfineView(QWebEngineView& view)
{
    auto* page = new CLoadedPageOnly(&view);
    view.setPage(page);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    view.setContextMenuPolicy(Qt::NoContextMenu);
    return page;
}

void CLoadedPageOnly::LoadOnly(const QUrl& file)
{
    // Recorded before loading, because acceptNavigationRequest compares the request with it.
    loaded_ = file;
    load(file);
}

bool CLoadedPageOnly::ShowsLoadedPage() const
{
    // Before the first load both addresses are empty and would compare equal.
    return !loaded_.isEmpty() && url() == loaded_;
}

bool CLoadedPageOnly::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                              bool isMainFrame)
{
    // A load started by the program arrives as the typed kind.
    return isMainFrame && url == loaded_ &&
           (type == NavigationTypeTyped || type == NavigationTypeReload);
}

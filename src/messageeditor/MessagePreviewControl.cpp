/*
 * Sets up a web view on its own page object, with scripts and remote access from local content
 * switched off, and loads local files into it through that page.
 */
#include "messageeditor/MessagePreviewControl.h"

#include "gui/shell/BrowserGraphics.h"
#include "messageeditor/LoadedPageOnly.h"

#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>


CMessagePreviewControl::CMessagePreviewControl(QWidget* parent)
    : QWebEngineView(PrepareBrowserGraphicsFor(parent))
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
    // The cast relies on the constructor having installed a CLoadedPageOnly; putting another page
    // type on this view would break it.
    static_cast<CLoadedPageOnly*>(this->page())
        ->LoadOnly(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

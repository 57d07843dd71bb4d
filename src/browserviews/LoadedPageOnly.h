// The browser page behind the editor and the preview: it shows only the file the program loaded.
// Every other navigation (a link, a form, a <meta http-equiv=refresh>, a frame, a new window) is
// refused, so that what the view shows, and what the editor saves, is always that file.
#pragma once

#include <QUrl>
#include <QWebEnginePage>

class QWebEngineView;

class CLoadedPageOnly : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

    // Gives the view a page of this kind, which runs none of the page's own scripts, reaches
    // nothing remote from a local page and has no context menu. The page belongs to the view.
    static CLoadedPageOnly* ConfineView(QWebEngineView& view);

    // Loads the file; the only page this view may show from now on.
    void LoadOnly(const QUrl& file);
    // Whether the view shows that page (and nothing that replaced it).
    bool ShowsLoadedPage() const;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    QUrl loaded_;
};

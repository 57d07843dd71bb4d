#include "messageeditor/MessagePreviewControl.h"

#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace {

// Only the pages the program asks for are shown.
class PreviewOnlyPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl&, NavigationType type, bool) override
    {
        return type == NavigationTypeTyped || type == NavigationTypeReload;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

} // namespace

CMessagePreviewControl::CMessagePreviewControl(QWidget* parent) : QWebEngineView(parent)
{
    setPage(new PreviewOnlyPage(this));
    QWebEngineSettings* settings = page()->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void CMessagePreviewControl::Navigate(const std::filesystem::path& page)
{
    load(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

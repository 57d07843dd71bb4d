#include "browserviews/BrowserViewsModule.h"

#include "browserviews/HtmlEditView.h"
#include "browserviews/MessagePreviewControl.h"

#include <QQuickWidget>
#include <QQuickWindow>

namespace {

IHtmlEditor* MakeHtmlEditor(QWidget* parent)
{
    return new CHtmlEditView(parent);
}

IMessagePreview* MakeMessagePreview(QWidget* parent)
{
    return new CMessagePreviewControl(parent);
}

// A hidden Qt Quick widget, the kind the browser view draws through, decides the composition
// when the native window is created; hidden, it never renders.
void PrepareWindow(QWidget& window)
{
    auto* composition = new QQuickWidget(&window);
    composition->setObjectName("browserComposition");
    composition->hide();
}

} // namespace

extern "C" __attribute__((visibility("default"))) const BrowserViewsModule* PursuivoBrowserViews()
{
    // Loaded before the application object, the browser engine would choose Qt Quick's graphics
    // API itself; loaded after it, it is chosen here, before any view exists.
    static const BrowserViewsModule module = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGLRhi);
        return BrowserViewsModule{kBrowserViewsVersion, &MakeHtmlEditor, &MakeMessagePreview,
                                  &PrepareWindow};
    }();
    return &module;
}

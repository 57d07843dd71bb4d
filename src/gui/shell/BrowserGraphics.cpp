#include "gui/shell/BrowserGraphics.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>

// Qt's setter of the shared context, which Qt WebEngine itself uses; Qt has no public one.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {

QOpenGLContext* deferredContext = nullptr;

void DeleteDeferredContext()
{
    if (QOpenGLContext::globalShareContext() == deferredContext)
        qt_gl_set_global_share_context(nullptr);
    delete deferredContext;
    deferredContext = nullptr;
}

} // namespace

void DeferBrowserGraphics()
{
    if (QCoreApplication::instance() || QOpenGLContext::globalShareContext())
        return;
    // Qt WebEngine, loaded later, takes a shared context that is already there as it is.
    deferredContext = new QOpenGLContext;
    qt_gl_set_global_share_context(deferredContext);
}

void PrepareBrowserGraphics()
{
    if (!deferredContext || deferredContext->isValid() ||
        QOpenGLContext::globalShareContext() != deferredContext)
        return;
    // Made before the application, the context has no screen yet.
    deferredContext->setScreen(QGuiApplication::primaryScreen());
    deferredContext->setFormat(QSurfaceFormat::defaultFormat());
    deferredContext->create();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qAddPostRoutine(&DeleteDeferredContext);
}

bool IsBrowserGraphicsContextInPlace()
{
    return QOpenGLContext::globalShareContext() != nullptr;
}

void WarmUpGraphicsDriver()
{
    if (!deferredContext || !QCoreApplication::instance() ||
        QThread::currentThread() == QCoreApplication::instance()->thread() ||
        !QOpenGLContext::supportsThreadedOpenGL())
        return;
    QOpenGLContext context;
    context.setScreen(QGuiApplication::primaryScreen());
    context.setFormat(QSurfaceFormat::defaultFormat());
    context.create();
}

#include "messageeditor/BrowserViews.h"

#include "browserviews/BrowserViewsModule.h"
#include "gui/shell/BrowserGraphics.h"
#include "utility/files/PathText.h"
#include "utility/runtime/ZqkException.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

namespace {

// The module's handle, loaded on the calling thread: a process linked with the module (the
// views' own tests) has it already; the program finds it beside itself, never along a search
// path another user could write to. A load under way on another thread is waited for.
void* LoadModuleFile()
{
    void* handle = dlopen(kBrowserViewsModuleFile, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        return handle;
    const std::filesystem::path folder = GetModuleFolder();
    if (folder.empty())
        ThrowZqkException("The browser views could not be loaded: the program's folder is unknown.");
    handle = dlopen((folder / kBrowserViewsModuleFile).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        ThrowZqkException(std::string("The browser views could not be loaded: ") + dlerror());
    return handle;
}

const BrowserViewsModule* OpenModule()
{
    // The graphics context that the views share exists before the browser engine starts.
    PrepareBrowserGraphics();
    void* handle = LoadModuleFile();
    using Entry = const BrowserViewsModule* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, kBrowserViewsEntry));
    const BrowserViewsModule* module = entry ? entry() : nullptr;
    if (!module || module->version != kBrowserViewsVersion)
        ThrowZqkException(std::string("The browser views' module ") + kBrowserViewsModuleFile +
                          " is not the one this program was built with.");
    return module;
}

// Loaded once; a failure is tried again at the next view, and told each time.
const BrowserViewsModule& Module()
{
    static const BrowserViewsModule* module = nullptr;
    if (!module)
        module = OpenModule();
    return *module;
}

// Set once the program is about to end: from then on nothing is started ahead (its end still
// runs events, in which a timer of the preparation may come due).
bool ending = false;
// Never destroyed: a thread that was not joined would end the process.
std::thread* loadingWorker = nullptr;

// The browser engine starts on the GUI thread, which it holds a tenth of a second and more:
// once the person has left the program alone for a while, with no dialog, menu or wait open, so
// that no command of theirs waits for it. The first view starts it itself if it comes sooner.
class StartEngineWhenIdle : public QObject {
public:
    explicit StartEngineWhenIdle(QCoreApplication& application) : QObject(&application)
    {
        connect(&look_, &QTimer::timeout, this, [this] { StartIfIdle(); });
        application.installEventFilter(this);
        quiet_.start();
        look_.start(kLookMs);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::Wheel)
            quiet_.restart();
        return false;
    }

private:
    static constexpr int kLookMs = 250;
    static constexpr int kIdleMs = 2000;

    static bool IsBusy()
    {
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
            return true;
        // A wait disables the window it runs over.
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
            return window->isVisible() && !window->isEnabled();
        });
    }
    void StartIfIdle()
    {
        if (ending) {
            look_.stop();
            return;
        }
        if (IsBusy())
            quiet_.restart();
        if (quiet_.elapsed() < kIdleMs)
            return;
        look_.stop();
        deleteLater();
        // Two steps, so that the window answers between them.
        if (OpenedModule())
            QTimer::singleShot(0, [] {
                if (!ending)
                    OpenedModule()->startEngine();
            });
    }
    // Null when it cannot be loaded: that is told when a view is made.
    static const BrowserViewsModule* OpenedModule()
    {
        try {
            return &Module();
        } catch (...) {
            return nullptr;
        }
    }

    QTimer look_;
    QElapsedTimer quiet_;
};

// The browser engine ends the whole process when it starts as root with its sandbox on: a program
// left alone must not end that way, so as root it starts with the first view, as it always has.
bool EngineMayStartAhead()
{
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return true;
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox");
}

// The module and the graphics driver are loaded and set up on a worker (a fifth of a second and
// more of the dynamic loader's and the driver's work); then the engine starts when the program is
// idle.
void LoadOnWorker(QCoreApplication& application)
{
    if (ending)
        return;
    loadingWorker = new std::thread([&application] {
        try {
            LoadModuleFile();
        } catch (...) {
            // Told when a view is made.
        }
        WarmUpGraphicsDriver();
        QMetaObject::invokeMethod(
            &application,
            [&application] {
                if (!ending && EngineMayStartAhead())
                    new StartEngineWhenIdle(application);
            },
            Qt::QueuedConnection);
    });
}

} // namespace

void PrepareBrowserViewsAhead()
{
    // A while after the main window shows: the start's last work and the person's first command
    // come first.
    constexpr int kDelayMs = 2000;
    static bool asked = false;
    QCoreApplication* application = QCoreApplication::instance();
    // Without the shared context in place, the engine's library would make one as it loads,
    // which only the GUI thread may.
    if (asked || !application || !IsBrowserGraphicsContextInPlace())
        return;
    asked = true;
    QTimer::singleShot(kDelayMs, application, [application] { LoadOnWorker(*application); });
}

void StopPreparingBrowserViewsAhead()
{
    ending = true;
    if (loadingWorker && loadingWorker->joinable())
        loadingWorker->join();
}

std::unique_ptr<IHtmlEditor> MakeHtmlEditView(QWidget* parent)
{
    return std::unique_ptr<IHtmlEditor>(Module().makeHtmlEditor(parent));
}

IMessagePreview& MakeMessagePreview(QWidget* parent)
{
    return *Module().makeMessagePreview(parent);
}

void PrepareWindowForBrowserViews(QWidget& window)
{
    Module().prepareWindow(window);
}

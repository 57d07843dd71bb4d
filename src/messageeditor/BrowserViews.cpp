#include "messageeditor/BrowserViews.h"

#include "browserviews/BrowserViewsModule.h"
#include "gui/shell/BrowserGraphics.h"
#include "utility/files/PathText.h"
#include "utility/process/WaitableThread.h"
#include "utility/runtime/ZqkException.h"

#include <QCoreApplication>
#include <QThread>

#include <dlfcn.h>

#include <chrono>
#include <exception>
#include <string>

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

// The module's file and the graphics driver are loaded on a worker, a fifth of a second and more
// of the dynamic loader's and the driver's work, while the window keeps painting and answering;
// clicks and keys wait until the view is made. Where the shared context is not in place, the
// engine's library makes one as it loads, which only the GUI thread may do.
void* LoadModuleAnswering()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread() ||
        !IsBrowserGraphicsContextInPlace())
        return LoadModuleFile();
    void* handle = nullptr;
    std::exception_ptr failure;
    WaitableThread worker([&handle, &failure] {
        try {
            handle = LoadModuleFile();
            WarmUpGraphicsDriver();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.Wait([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); },
                std::chrono::milliseconds(10));
    if (failure)
        std::rethrow_exception(failure);
    return handle;
}

const BrowserViewsModule* OpenModule()
{
    void* handle = LoadModuleAnswering();
    // The graphics context that the views share exists before the browser engine starts.
    PrepareBrowserGraphics();
    using Entry = const BrowserViewsModule* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, kBrowserViewsEntry));
    const BrowserViewsModule* module = entry ? entry() : nullptr;
    if (!module || module->version != kBrowserViewsVersion)
        ThrowZqkException(std::string("The browser views' module ") + kBrowserViewsModuleFile +
                          " is not the one this program was built with.");
    return module;
}

// Loaded once, as the first editor or preview opens; a failure is tried again at the next, and
// told each time. One asked for while the module loads (the window answers meanwhile) loads it
// alongside.
const BrowserViewsModule& Module()
{
    static const BrowserViewsModule* module = nullptr;
    if (!module)
        module = OpenModule();
    return *module;
}

} // namespace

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

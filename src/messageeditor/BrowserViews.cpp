#include "messageeditor/BrowserViews.h"

#include "browserviews/BrowserViewsModule.h"
#include "gui/shell/BrowserGraphics.h"
#include "utility/files/PathText.h"
#include "utility/runtime/ZqkException.h"

#include <dlfcn.h>

#include <string>

namespace {

const BrowserViewsModule* OpenModule()
{
    // The graphics context that the views share exists before the browser engine is loaded.
    PrepareBrowserGraphics();
    // A process linked with the module (the views' own tests) has it already; the program finds
    // it beside itself, never along a search path another user could write to.
    void* handle = dlopen(kBrowserViewsModuleFile, RTLD_NOW | RTLD_NOLOAD);
    const std::filesystem::path folder = GetModuleFolder();
    if (!handle && folder.empty())
        ThrowZqkException("The browser views could not be loaded: the program's folder is unknown.");
    if (!handle)
        handle = dlopen((folder / kBrowserViewsModuleFile).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        ThrowZqkException(std::string("The browser views could not be loaded: ") + dlerror());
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

// The browser views (the HTML body editor, the message preview) are a module of their own that
// the program loads when it first makes one: linked into the program, the browser engine's
// libraries were loaded and relocated at every start, a fifth of it, for a person who may never
// open an editor. This table is all the program and the module know of each other.
#pragma once

class IHtmlEditor;
class IMessagePreview;
class QWidget;

// Changes with the table, so that a module left from another build is refused, not called.
constexpr int kBrowserViewsVersion = 3;

struct BrowserViewsModule {
    int version;
    // The caller owns the editor.
    IHtmlEditor* (*makeHtmlEditor)(QWidget* parent);
    // The preview belongs to its parent.
    IMessagePreview* (*makeMessagePreview)(QWidget* parent);
    // A window that is to show browser views is composed as they need (through the graphics API)
    // from its creation on. Otherwise Qt recreates the window's native window when the first view
    // is added, and the window manager places it anew: the window jumps.
    void (*prepareWindow)(QWidget& window);
};

// The module's file, beside the program, and its one entry.
inline constexpr const char* kBrowserViewsModuleFile = "libpursuivo_browserviews.so";
inline constexpr const char* kBrowserViewsEntry = "PursuivoBrowserViews";
extern "C" const BrowserViewsModule* PursuivoBrowserViews();

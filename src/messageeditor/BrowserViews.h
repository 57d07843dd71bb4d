// The browser views, made by their module, which the first of them loads (see
// browserviews/BrowserViewsModule.h). Each throws CZqkException, naming the reason, when the
// module cannot be loaded.
#pragma once

#include "browserviews/HtmlEditor.h"
#include "browserviews/MessagePreview.h"

#include <memory>

class QWidget;

// Gets the views ready before the first is made, once the main window shows: a while later a
// worker loads the module and sets up the graphics driver, and the browser engine starts on the
// GUI thread when the program is next idle. A view made sooner does what is left itself.
void PrepareBrowserViewsAhead();
// Stops that preparation as the program ends: nothing more starts, and a load under way on the
// worker is waited for, since the libraries' own set-up must not meet the program's end.
void StopPreparingBrowserViewsAhead();

std::unique_ptr<IHtmlEditor> MakeHtmlEditView(QWidget* parent);
// The preview belongs to `parent`.
IMessagePreview& MakeMessagePreview(QWidget* parent);
// Composes the window as browser views need from its creation on, so that it does not jump when
// the first is added.
void PrepareWindowForBrowserViews(QWidget& window);

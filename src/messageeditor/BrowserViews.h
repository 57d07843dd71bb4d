// The browser views, made by their module, which the first of them loads, nothing of it sooner
// (see browserviews/BrowserViewsModule.h). Each throws CZqkException, naming the reason, when the
// module cannot be loaded.
#pragma once

#include "browserviews/HtmlEditor.h"
#include "browserviews/MessagePreview.h"

#include <memory>

class QWidget;

std::unique_ptr<IHtmlEditor> MakeHtmlEditView(QWidget* parent);
// The preview belongs to `parent`.
IMessagePreview& MakeMessagePreview(QWidget* parent);
// Composes the window as browser views need from its creation on, so that it does not jump when
// the first is added.
void PrepareWindowForBrowserViews(QWidget& window);

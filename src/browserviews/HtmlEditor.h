// IHtmlEditor: what the message editor window needs of its HTML body editor: a page loaded from
// its file, the page's HTML read back, the browser's editing commands and their state, and HTML
// pasted over the selection. The window reaches the body only through it, so everything but the
// body itself can be shown and tested without a browser engine.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

class IHtmlEditor {
public:
    virtual ~IHtmlEditor() = default;

    virtual QWidget* Widget() = 0;
    // Shows the page file for editing; false when it did not load in time.
    virtual bool LoadPage(const std::filesystem::path& page) = 0;
    // The document as the doctype and the root element's HTML; nothing when it cannot be read
    // or the view no longer shows the page it loaded.
    virtual std::optional<std::string> GetHtml() = 0;
    // A browser editing command ("bold", "fontName", "insertHTML" ...) on the selection.
    virtual bool ExecCommand(const std::string& command, const std::string& value = {}) = 0;
    virtual bool QueryCommandState(const std::string& command) = 0;
    virtual std::string QueryCommandValue(const std::string& command) = 0;
    // The installed font family the body is drawn with at the caret, or at its start when there
    // is no caret: what the font box shows.
    virtual std::string FontFamilyInEffect() = 0;
    // Replaces the selection by the HTML, leaving the caret after it.
    virtual bool InsertHtmlAtSelection(const std::string& html) = 0;
    // Replaces the selection by the HTML and selects what was inserted.
    virtual bool InsertSelectedHtml(const std::string& html) = 0;
    // True also when there is no selection at all.
    virtual bool IsSelectionEmpty() = 0;
    // The "href" of the link the selection lies in, as written; empty outside a link.
    virtual std::string GetSelectedLinkHref() = 0;
    virtual bool CollapseSelection() = 0;
    // "cut", "copy" or "paste" through the browser's own clipboard handling.
    virtual void RunClipboardCommand(const std::string& command) = 0;
    // Calls `changed` whenever the selection changes (the caret moves), for as long as the body
    // lives; replaces an earlier handler.
    virtual void WhenSelectionChanges(std::function<void()> changed) = 0;
};

// A stand-in HTML body for window tests without a browser engine.
#pragma once

#include "messageeditor/MessageEditorWindow.h"

#include <QWidget>

#include <fstream>
#include <sstream>

// The body as a text: loaded from the page file, read back as it is unless made unreadable.
class TextHtmlEditor : public IHtmlEditor {
public:
    // The widget belongs to `parent` through Qt's parent-child ownership, so this class does not
    // delete it.
    explicit TextHtmlEditor(QWidget* parent) : widget_(new QWidget(parent)) {}
    QWidget* Widget() override { return widget_; }
    // Replaces the whole text. The answer is true even when the file cannot be opened; html is
    // then empty.
    bool LoadPage(const std::filesystem::path& page) override
    {
        std::ifstream file(page);
        std::ostringstream text;
        text << file.rdbuf();
        html = text.str();
        return true;
    }
    std::optional<std::string> GetHtml() override
    {
        if (unreadable)
            return std::nullopt;
        return html;
    }
    bool ExecCommand(const std::string&, const std::string&) override { return true; }
    bool QueryCommandState(const std::string&) override { return false; }
    std::string QueryCommandValue(const std::string&) override { return {}; }
    std::string FontFamilyInEffect() override { return {}; }
    // There is no cursor or selection here, so new text goes to the end: "ab" with "c" inserted
    // becomes "abc".
    bool InsertHtmlAtSelection(const std::string& inserted) override
    {
        html += inserted;
        return true;
    }
    bool InsertSelectedHtml(const std::string& inserted) override
    {
        return InsertHtmlAtSelection(inserted);
    }
    bool IsSelectionEmpty() override { return true; }
    std::string GetSelectedLinkHref() override { return {}; }
    bool CollapseSelection() override { return true; }
    void RunClipboardCommand(const std::string&) override {}
    void WhenSelectionChanges(std::function<void()>) override {}

    // One flag shared by every instance, so it can be set before the factory has made an editor.
    // It outlasts the test that sets it, so that test must clear it again.
    static inline bool unreadable = false;
    std::string html;

private:
    QWidget* widget_;
};

inline CMessageEditorWindow::HtmlEditorFactory TextEditors()
{
    return [](QWidget* parent) { return std::make_unique<TextHtmlEditor>(parent); };
}

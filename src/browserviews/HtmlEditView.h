// The HTML body editor: a browser view whose document is in design mode. Pages are loaded from
// their files (a page set from memory is limited in size) with the page's own scripts off; this
// program's commands run in a world of their own, and their answers are awaited in a local event
// loop with a time limit, so a renderer that does not answer never hangs the window. The view never
// navigates away from the page it loaded, and the body is read only from that page.
#pragma once

#include "browserviews/HtmlEditor.h"

#include <QWebEngineView>

#include <QVariant>

class CLoadedPageOnly;

class CHtmlEditView : public QWebEngineView, public IHtmlEditor {
public:
    explicit CHtmlEditView(QWidget* parent = nullptr);

    QWidget* Widget() override { return this; }
    bool LoadPage(const std::filesystem::path& page) override;
    std::optional<std::string> GetHtml() override;
    bool ExecCommand(const std::string& command, const std::string& value = {}) override;
    bool QueryCommandState(const std::string& command) override;
    std::string QueryCommandValue(const std::string& command) override;
    std::string FontFamilyInEffect() override;
    bool InsertHtmlAtSelection(const std::string& html) override;
    bool InsertSelectedHtml(const std::string& html) override;
    bool IsSelectionEmpty() override;
    std::string GetSelectedLinkHref() override;
    bool CollapseSelection() override;
    void RunClipboardCommand(const std::string& command) override;
    void WhenSelectionChanges(std::function<void()> changed) override;

    // Runs the script in the editor's own world and waits for its result; nothing after the
    // time limit.
    std::optional<QVariant> RunScript(const QString& script);

private:
    int waitMs_ = 10000;
    CLoadedPageOnly* page_ = nullptr; // owned by the view
    QMetaObject::Connection selectionWatch_;
};

// "Banned Content" of the options sheet: texts whose presence in an incoming message stops its
// processing. A view of the presenter, which stages every change until the sheet's OK.
#pragma once

#include "controls/PropertyPageExt.h"
#include "gui/services/ListEntryService.h"
#include "memberdaemon/BannedContentEditor.h"

class QListWidget;
class QPushButton;

class CBannedContentProp : public CPropertyPageExt, public BannedContentEditorView {
public:
    // `entryDialogs` opens the entry dialog of Add; empty, Add is disabled.
    CBannedContentProp(BannedContentStore& store, std::shared_ptr<IListEntryDialogs> entryDialogs,
                       QWidget* parent = nullptr);
    ~CBannedContentProp() override;

    void ShowItems(const std::map<int, std::string>& items) override;
    // Each entry becomes a new text, duplicates included.
    void AddTexts(const std::vector<std::string>& texts);
    void DeleteSelected();
    void Store();

protected:
    void BuildPage() override;
    // Delete and Backspace delete the selection.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<IListEntryDialogs> entryDialogs_;
    BannedContentEditor editor_;
    QListWidget* list_ = nullptr;
    QPushButton* delete_ = nullptr;
};

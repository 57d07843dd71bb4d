// "Banned Content", a page of the options sheet: the texts whose presence in an incoming message
// stops its processing, as a view over the banned-content presenter. Texts keep their stored order
// (the presenter's keys count up in that order); changes reach the store only on the sheet's OK
// (OnApply).
#pragma once

#include "controls/PropertyPageExt.h"
#include "gui/ListEntryService.h"
#include "memberdaemon/BannedContentEditor.h"

#include <memory>

class BannedContentStore;
class CListCtrlEx;
class QPushButton;
class QStandardItemModel;

inline constexpr int kBannedContentPageDialogId = 420;

class CBannedContentProp : public CPropertyPageExt, public BannedContentEditorView {
public:
    // Reads the stored texts. Without an entry dialog Add is disabled.
    CBannedContentProp(BannedContentStore& store, std::shared_ptr<IListEntryDialogs> entryDialogs,
                       QWidget* parent = nullptr);
    ~CBannedContentProp() override;

    void ShowItems(const std::map<int, std::string>& items) override;

    // The sheet's OK: the whole list, in its order, replaces the stored one.
    bool OnApply();

    void OnAdd();
    void OnDelete();

protected:
    void BuildPage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateButtons();

    BannedContentEditor editor_;
    std::shared_ptr<IListEntryDialogs> entryDialogs_;
    QStandardItemModel* model_ = nullptr;
    CListCtrlEx* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
};

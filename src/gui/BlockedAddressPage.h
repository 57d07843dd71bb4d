// "Blocked Addresses", a page of the options sheet: the program-wide list of blocked sender
// addresses as a view over the staging presenter, which holds every change until the sheet's OK
// (OnApply) commits it; Cancel drops them. The list asks the presenter only for the rows it shows,
// so lists of many thousands open at once, and a bulk add or delete reaches the presenter as one
// batch.
#pragma once

#include "controls/PropertyPageExt.h"
#include "gui/ListEntryService.h"
#include "memberdaemon/BlockedAddressEditor.h"

#include <memory>

class CListCtrlEx;
class QPushButton;

namespace DataLayer {
class BlockedAddressMapper;
}

inline constexpr int kBlockedPageDialogId = 390;
// From this many entries on, a bulk add or delete shows its progress.
inline constexpr int kBulkProgressThreshold = 500;

class CBlockedProp : public CPropertyPageExt, public IListEntryDialogs::Verifier {
public:
    // Reads the stored addresses into the staging presenter. Without an entry dialog Add is
    // disabled.
    CBlockedProp(DataLayer::BlockedAddressMapper& store,
                 std::shared_ptr<IListEntryDialogs> entryDialogs, QWidget* parent = nullptr);
    ~CBlockedProp() override;

    // Every typed address is accepted.
    bool Verify(const std::string& entry, std::string& message) override;

    // The sheet's OK: the staged changes reach the store.
    bool OnApply();

    void OnAdd();
    void OnEdit();
    void OnDelete();

    BlockedAddressEditor& Editor() { return editor_; }

protected:
    void BuildPage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Model;

    std::vector<int> SelectedRows() const;
    void UpdateButtons();
    void Recount();

    BlockedAddressEditor editor_;
    std::shared_ptr<IListEntryDialogs> entryDialogs_;
    Model* model_ = nullptr;
    CListCtrlEx* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* edit_ = nullptr;
};

// "Blocked Addresses" of the options sheet: the sender addresses whose mail is not processed.
// The list shows the presenter's staged copy; nothing reaches the store before the sheet's OK.
#pragma once

#include "controls/PropertyPageExt.h"
#include "gui/services/ListEntryService.h"

#include <memory>

class BlockedAddressEditor;
class BlockedAddressModel;
class QListView;
class QPushButton;
namespace DataLayer {
class BlockedAddressMapper;
}

class CBlockedProp : public CPropertyPageExt {
public:
    // `entryDialogs` opens the entry dialog of Add; empty, Add is disabled.
    CBlockedProp(DataLayer::BlockedAddressMapper& store,
                 std::shared_ptr<IListEntryDialogs> entryDialogs, QWidget* parent = nullptr);
    ~CBlockedProp() override;

    // Adds the entries that the list does not hold yet (ignoring case), as one batch; above 500
    // entries the wait window shows the progress.
    void AddAddresses(const std::vector<std::string>& addresses);
    // Replaces the selected address; refused with a message when another entry has it.
    void EditSelected(const std::string& address);
    // Deletes the selected entries as one batch, keeping the order of the rest; progress as Add.
    void DeleteSelected();
    // Writes the staged changes to the store.
    void Store();
    int Count() const;

protected:
    void BuildPage() override;
    // Delete and Backspace delete the selection, Space edits it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnAdd();
    void OnEdit();
    void UpdateButtons();
    std::vector<int> SelectedRows() const;

    std::shared_ptr<IListEntryDialogs> entryDialogs_;
    std::unique_ptr<BlockedAddressEditor> editor_;
    std::unique_ptr<BlockedAddressModel> model_;
    QListView* list_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
};

// "Mailing Lists": the user ticks lists that keep subscribers, several at a time or exactly one
// (the target of copying or moving subscribers). Rows show the lists last first; excluded lists
// are never offered, and with ExcludeListsWithoutMembers neither are autoresponders while they
// keep no members.
#pragma once

#include "controls/DialogExt.h"
#include "datalayer/CMailingList.h"

#include <set>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;

class CListSelectionDialog : public CDialogExt {
public:
    // Several lists; those with the GUIDs start ticked.
    CListSelectionDialog(DataLayer::CMailingLists& lists, const std::vector<std::string>& guids,
                         QWidget* parent);
    // Exactly one list; the index starts ticked (-1: none).
    CListSelectionDialog(DataLayer::CMailingLists& lists, int selected, QWidget* parent);

    void Exclude(int index) { excluded_.insert(index); }
    void ExcludeListsWithoutMembers() { withoutMembersExcluded_ = true; }
    void SetPrompt(const std::string& prompt) { prompt_ = prompt; }

    // Fills the rows; exec calls it when nobody did.
    void Initialize();
    int exec() override;

    std::vector<int> GetSelection() const { return selection_; }
    int GetFirstSelection() const { return selection_.empty() ? -1 : selection_.front(); }
    std::vector<std::string> GetSelectedGuids() const;

protected:
    void Validate(int& id, std::string& message) override;
    void accept() override;

private:
    void Build();
    void OnItemChanged(QListWidgetItem* item);
    std::vector<int> TickedIndexes() const;

    DataLayer::CMailingLists& lists_;
    bool singleChoice_;
    std::vector<int> selection_;
    std::set<int> excluded_;
    bool withoutMembersExcluded_ = false;
    std::string prompt_;
    bool initialized_ = false;
    QLabel* label_;
    QListWidget* list_;
};

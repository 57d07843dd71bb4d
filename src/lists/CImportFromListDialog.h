// "Data Source": the user ticks the mailing lists to import subscribers from. It never offers
// the list it was opened for, deleted lists, or lists without members (autoresponders while
// they keep none).
#pragma once

#include "datalayer/CMailingList.h"

#include <QDialog>

#include <vector>

class QListWidget;

class CImportFromListDialog : public QDialog {
public:
    CImportFromListDialog(const DataLayer::CMailingList& list, DataLayer::CMailingLists& lists,
                          QWidget* parent);

    // After OK: the store indexes of the ticked lists, in the order shown.
    const std::vector<int>& GetSelectedLists() const { return selected_; }

private:
    void OnOk();

    QListWidget* lists_;
    std::vector<int> selected_;
};

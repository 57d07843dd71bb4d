// The Subscribers page's table: as many rows as the page says, each cell asked of the presenter
// only when the view draws it. While the presenter is being saved on a worker, cells come from a
// snapshot of the texts built before, and rows never built show empty.
#pragma once

#include "editors/MembersEditor.h"

#include <QAbstractTableModel>

#include <map>
#include <optional>

class MembersTableModel : public QAbstractTableModel {
public:
    MembersTableModel(MembersEditor& editor, QObject* parent);

    // Rebuilds the table with that many rows.
    void Reset(int rowCount);
    void SetSnapshot(std::map<int, MemberRowTexts> texts) { snapshot_ = std::move(texts); }
    void ClearSnapshot() { snapshot_.reset(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    MembersEditor& editor_;
    int rowCount_ = 0;
    std::optional<std::map<int, MemberRowTexts>> snapshot_;
};

// The rows of the list of mailing lists and autoresponders: one per live record of the lists
// collection, holding the record index, which stays valid because deleted records keep their
// place. Two columns: name and description.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include <vector>

namespace DataLayer {
class CMailingLists;
}

class MailingListModel : public QAbstractTableModel {
public:
    enum SortKey { SortNone = 0, SortByName = 1, SortByDescription = 2 };
    static constexpr int RecordIndexRole = Qt::UserRole + 1;

    explicit MailingListModel(DataLayer::CMailingLists& lists, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Refills the rows from the collection, newest record first.
    void Reload();
    // Puts the record's row at the top (or in sorted place) and returns its row.
    int InsertRecord(int recordIndex);
    void UpdateRow(int row);
    void RemoveRow(int row);
    int RecordIndex(int row) const { return records_.at(std::size_t(row)); }
    int RowOfRecord(int recordIndex) const;

    void SetSort(SortKey key, bool ascending);
    SortKey GetSortKey() const { return sortKey_; }
    bool IsAscending() const { return ascending_; }

private:
    void SortRows();

    DataLayer::CMailingLists& lists_;
    std::vector<int> records_;
    SortKey sortKey_ = SortNone;
    bool ascending_ = true;
    QIcon icons_[4];
};

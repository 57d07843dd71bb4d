/*
 * Feeds a flat Qt table from the mailing list collection through records_, a vector of record
 * indices whose order is the row order. data() maps a row to its record and fetches it afresh, so
 * no texts are kept here. Reload, InsertRecord and UpdateRow each end in SortRows, which applies
 * the chosen sort and carries persistent indexes along. Callers have to signal changes to the
 * collection through these methods, since the model does not watch it.
 */
#include "gui/mainframe/MailingListModel.h"

#include "datalayer/CMailingList.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>

namespace {

QString Description(const DataLayer::CMailingList& list)
{
    // Line breaks would spoil a one-line cell. Each character is replaced on its own, so "a\r\nb"
    // gets two spaces.
    QString text = QString::fromStdString(list.GetField2());
    text.replace('\r', ' ').replace('\n', ' ');
    return text;
}

// Enabled or not, autoresponder or mailing list: the four pictures of a row.
int ImageIndex(const DataLayer::CMailingList& list)
{
    // The sum must match the order of icons_: an enabled autoresponder is 0, a disabled mailing
    // list 1 + 2 = 3.
    return (list.IsEnabled() ? 0 : 1) + (list.IsAutoresponder() ? 0 : 2);
}

} // namespace

MailingListModel::MailingListModel(DataLayer::CMailingLists& lists, QObject* parent)
    : QAbstractTableModel(parent), lists_(lists)
{
    QStyle* style = QApplication::style();
    icons_[0] = style->standardIcon(QStyle::SP_MessageBoxInformation);
    icons_[1] = QIcon(icons_[0].pixmap(32, QIcon::Disabled));
    icons_[2] = style->standardIcon(QStyle::SP_FileDialogDetailedView);
    icons_[3] = QIcon(icons_[2].pixmap(32, QIcon::Disabled));
}

int MailingListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(records_.size());
}

int MailingListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant MailingListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int record = RecordIndex(index.row());
    // Answered for either column, before the record is fetched.
    if (role == RecordIndexRole)
        return record;
    const DataLayer::CMailingList list = lists_.GetAt(record);
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? QString::fromStdString(list.GetField1()) : Description(list);
    if (role == Qt::DecorationRole && index.column() == 0)
        return icons_[ImageIndex(list)];
    return {};
}

QVariant MailingListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("Name") : QStringLiteral("Description");
}

Qt::ItemFlags MailingListModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
}

void MailingListModel::Reload()
{
    beginResetModel();
    records_.clear();
    // Counting down puts the highest index first: of four records with number 1 deleted, the rows
    // are 3, 2, 0.
    for (int record = lists_.GetCount() - 1; record >= 0; --record)
        if (!lists_.GetAt(record).IsDeleted())
            records_.push_back(record);
    endResetModel();
    // Sorting emits layout signals, so it has to wait until the reset has ended.
    SortRows();
}

int MailingListModel::InsertRecord(int recordIndex)
{
    beginInsertRows({}, 0, 0);
    records_.insert(records_.begin(), recordIndex);
    endInsertRows();
    // The sort may move the new row away from 0, hence the lookup for the returned row.
    SortRows();
    return RowOfRecord(recordIndex);
}

void MailingListModel::UpdateRow(int row)
{
    // Announced before sorting, because afterwards this row number may belong to another record.
    Q_EMIT dataChanged(index(row, 0), index(row, 1));
    SortRows();
}

void MailingListModel::RemoveRow(int row)
{
    beginRemoveRows({}, row, row);
    records_.erase(records_.begin() + row);
    endRemoveRows();
}

int MailingListModel::RowOfRecord(int recordIndex) const
{
    auto found = std::find(records_.begin(), records_.end(), recordIndex);
    return found == records_.end() ? -1 : int(found - records_.begin());
}

void MailingListModel::SetSort(SortKey key, bool ascending)
{
    sortKey_ = key;
    ascending_ = ascending;
    SortRows();
}

void MailingListModel::SortRows()
{
    // Without a key the current order stays as it is, even one left by an earlier sort, until
    // Reload.
    if (sortKey_ == SortNone)
        return;
    Q_EMIT layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<int> oldRecords;
    // Remember the records behind the persistent indexes while the old row numbers still hold.
    for (const QModelIndex& index : before)
        oldRecords.push_back(RecordIndex(index.row()));
    auto text = [this](int record) {
        const DataLayer::CMailingList list = lists_.GetAt(record);
        return sortKey_ == SortByName ? list.GetField1() : list.GetField2();
    };
    std::stable_sort(records_.begin(), records_.end(), [&](int a, int b) {
        // Descending swaps the operands instead of negating the result, which keeps the ordering
        // strict and leaves equal texts in their previous order.
        return ascending_ ? text(a) < text(b) : text(b) < text(a);
    });
    for (std::size_t i = 0; i < std::size_t(before.size()); ++i) {
        const QModelIndex& old = before[qsizetype(i)];
        changePersistentIndex(old, index(RowOfRecord(oldRecords[i]), old.column()));
    }
    Q_EMIT layoutChanged();
}

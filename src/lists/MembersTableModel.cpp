/*
 * Feeds the table view with member texts on demand, from the presenter or, while a snapshot is
 * set, from that snapshot alone. The row count is the one last given to Reset, not the presenter's
 * own.
 */
#include "lists/MembersTableModel.h"

#include "controls/PlainText.h"

namespace {

// One caption per column, in the order of the texts in MemberRowTexts; columnCount and headerData
// repeat the number 6 and must change along with it.
const char* const kCaptions[] = {"Email Address", "First Name", "Last Name",
                                 "Next Follow-Up", "Status",     "Subscribed on"};

} // namespace

MembersTableModel::MembersTableModel(MembersEditor& editor, QObject* parent)
    : QAbstractTableModel(parent), editor_(editor)
{
}

void MembersTableModel::Reset(int rowCount)
{
    beginResetModel();
    rowCount_ = rowCount;
    endResetModel();
}

int MembersTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rowCount_;
}

int MembersTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

QVariant MembersTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount_)
        return {};
    const std::size_t column = static_cast<std::size_t>(index.column());
    if (snapshot_) {
        // This branch must not touch editor_, which a worker may be using meanwhile.
        auto found = snapshot_->find(index.row());
        return found == snapshot_->end() ? QString() : ShownLabelText(found->second[column]);
    }
    // The presenter may hold fewer rows than the last Reset announced, so its own count is checked
    // before it is asked for a row.
    if (index.row() >= editor_.GetRowCount())
        return {};
    // A cell holds what an imported file gave: a screenful of it, as a cell of a megabyte takes
    // seconds to paint.
    return ShownLabelText(editor_.GetRowTexts(index.row())[column]);
}

QVariant MembersTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 6)
        return {};
    return QString(kCaptions[section]);
}

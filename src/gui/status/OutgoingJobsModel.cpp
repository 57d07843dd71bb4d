/*
 * Shows the outgoing jobs as a table with one record per job ID. rows_ maps each ID to its place
 * in records_, so every insertion and removal must keep the two in step. Insertions and removals
 * are announced to the views at once, but an update only replaces the record and notes the ID in
 * changed_. The caller has to call FlushChanges after a batch of updates, or the views are not
 * told of them.
 */
#include "gui/status/OutgoingJobsModel.h"

#include "gui/status/ListNameCache.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>

namespace {

const char* const kCaptions[] = {"Name",  "Subject", "Mailing list/autoresponder",
                                 "Total Recipients", "Sent", "Failed", "Will retry",
                                 "Progress", "Status"};

// Holds only while the columns from Total to Progress stay adjacent in the enum.
bool IsNumberColumn(int column)
{
    return column >= OutgoingJobsModel::Total && column <= OutgoingJobsModel::Progress;
}

// Empty names leave no stray comma: "A", "" and "B" give "A, B".
std::string JoinNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        joined += joined.empty() ? name : ", " + name;
    }
    return joined;
}

// Nothing is left to send: every recipient was sent or given up. The job store keeps a finished
// job active (only its counts tell), so the status word follows the counts, and changes with the
// count of the last send. A job without recipients keeps its active or paused word: it may still
// be filling.
bool IsDone(const OutgoingJobsModel::Snapshot& job)
{
    // Of 10 recipients, 7 sent and 3 failed make the job done; 7 sent and 2 failed do not.
    return job.GetTotalCount() > 0 &&
           job.GetSentCount() + job.GetFailedCount() >= job.GetTotalCount();
}

QString StatusText(const OutgoingJobsModel::Snapshot& job)
{
    // Tested first, so a finished job reads "Done" whether active or paused. The grey text in
    // data() looks at IsActive alone, so a finished job that is paused reads "Done" in grey.
    if (IsDone(job))
        return QStringLiteral("Done");
    return job.IsActive() ? QStringLiteral("Active") : QStringLiteral("Paused");
}

} // namespace

OutgoingJobsModel::OutgoingJobsModel(const ListNameCache& listNames, QObject* parent)
    : QAbstractTableModel(parent), listNames_(listNames)
{
}

int OutgoingJobsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(records_.size());
}

int OutgoingJobsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant OutgoingJobsModel::Display(const Record& record, int column) const
{
    const Snapshot& job = record.snapshot;
    switch (column) {
    case Name:
        return QString::fromStdString(job.GetName());
    case Subject:
        return QString::fromStdString(job.GetSubject());
    case Lists:
        return QString::fromStdString(record.lists);
    // The counts go out as numbers, not text, so SortRole can reuse them and 9 sorts before 10.
    case Total:
        return job.GetTotalCount();
    case Sent:
        return job.GetSentCount();
    case Failed:
        return job.GetFailedCount();
    case WillRetry:
        return job.GetWillRetryCount();
    case Progress:
        return QString("%1%").arg(record.progress);
    default:
        return StatusText(job);
    }
}

QVariant OutgoingJobsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Record& record = records_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return Display(record, index.column());
    case SortRole:
        // By its displayed text "100%" would sort before "20%", so sorting gets the bare number.
        if (index.column() == Progress)
            return record.progress;
        return Display(record, index.column());
    case JobIdRole:
        return qint64(record.snapshot.GetJobId());
    case ActiveRole:
        return record.snapshot.IsActive();
    case DoneRole:
        return IsDone(record.snapshot);
    case Qt::TextAlignmentRole:
        if (IsNumberColumn(index.column()) && index.column() != Progress)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        // A paused job reads grey in every column.
        if (!record.snapshot.IsActive())
            return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        return {};
    default:
        return {};
    }
}

QVariant OutgoingJobsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= Columns)
        return {};
    if (role == Qt::DisplayRole)
        return QString(kCaptions[section]);
    // The same rule as in data(), so that a caption lines up with the numbers below it.
    if (role == Qt::TextAlignmentRole && IsNumberColumn(section) && section != Progress)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

OutgoingJobsModel::Record OutgoingJobsModel::Build(const Snapshot& snapshot) const
{
    Record record;
    record.snapshot = snapshot;
    // The names are looked up here and stored as text, so a renamed list shows its new name once
    // the job's next snapshot is built into a record.
    record.lists = JoinNames(listNames_.GetNames(snapshot.GetMailingLists().Items()));
    // Keeps the percentage within 0 to 100 for both display and sorting; 104 would become 100.
    record.progress = std::clamp(snapshot.GetProgressPercent(), 0, 100);
    return record;
}

void OutgoingJobsModel::AddOrUpdateRecord(const Snapshot& snapshot)
{
    // A known job keeps its row and its change waits for FlushChanges; a new job goes to the end
    // and is announced immediately.
    if (FindRow(snapshot.GetJobId()) >= 0) {
        UpdateRecord(snapshot);
        return;
    }
    const int row = rowCount();
    beginInsertRows({}, row, row);
    records_.push_back(Build(snapshot));
    rows_[snapshot.GetJobId()] = std::size_t(row);
    endInsertRows();
}

void OutgoingJobsModel::UpdateRecord(const Snapshot& snapshot)
{
    const int row = FindRow(snapshot.GetJobId());
    if (row < 0)
        return;
    records_[std::size_t(row)] = Build(snapshot);
    // The ID is noted rather than the row, because a removal before the flush can move the row.
    // Until the flush data() already returns the new values, but no view has been told to ask.
    changed_.insert(snapshot.GetJobId());
}

void OutgoingJobsModel::RemoveRecord(std::int64_t jobId)
{
    const int row = FindRow(jobId);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    records_.erase(records_.begin() + row);
    rows_.erase(jobId);
    changed_.erase(jobId);
    // The rows behind the gap have moved up by one: after row 1 of four is removed, the former
    // rows 2 and 3 are 1 and 2, and their map entries are rewritten. This happens before
    // endRemoveRows, so that code reacting to the removal finds the right rows.
    Reindex(std::size_t(row));
    endRemoveRows();
}

void OutgoingJobsModel::RemoveAllRecords()
{
    // An empty model would announce -1 as its last row, which beginRemoveRows does not accept.
    if (records_.empty())
        return;
    beginRemoveRows({}, 0, rowCount() - 1);
    records_.clear();
    rows_.clear();
    changed_.clear();
    endRemoveRows();
}

void OutgoingJobsModel::FlushChanges()
{
    // One announcement over the span of the changed rows: a burst that touched most jobs costs
    // the views one pass, not one per job.
    int first = rowCount();
    // The span starts out empty, so if no changed job is found last stays -1 and nothing is
    // announced. Changes in rows 2 and 7 announce rows 2 to 7, the unchanged ones between
    // included.
    int last = -1;
    for (std::int64_t jobId : changed_) {
        const int row = FindRow(jobId);
        if (row < 0)
            continue;
        first = std::min(first, row);
        last = std::max(last, row);
    }
    // Cleared before the signal, so an update made by code that reacts to it is kept for the next
    // flush.
    changed_.clear();
    if (last >= 0)
        Q_EMIT dataChanged(index(first, 0), index(last, Columns - 1));
}

int OutgoingJobsModel::FindRow(std::int64_t jobId) const
{
    auto found = rows_.find(jobId);
    return found == rows_.end() ? -1 : int(found->second);
}

void OutgoingJobsModel::Reindex(std::size_t from)
{
    // Rows before the starting one have not moved, so their entries still hold.
    for (std::size_t row = from; row < records_.size(); ++row)
        rows_[records_[row].snapshot.GetJobId()] = row;
}

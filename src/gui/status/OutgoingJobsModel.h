// The rows of the outgoing mail report: one per job of the live report, in the order the jobs
// were added. Changes are applied as they come (rows inserted and removed at once) while changed
// counts are only noted and announced together by FlushChanges, so that a burst of send results
// costs one repaint per job and tick; the model is never reset, so views keep their selection
// and scroll position by themselves.
#pragma once

#include "jobdaemon/LiveReport.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class ListNameCache;

class OutgoingJobsModel : public QAbstractTableModel {
public:
    using Snapshot = JobDaemon::LiveReport::JobSnapshot;
    enum Column { Name, Subject, Lists, Total, Sent, Failed, WillRetry, Progress, Status, Columns };
    // Numbers for the count and progress columns, texts for the others.
    static constexpr int SortRole = Qt::UserRole + 1;
    static constexpr int JobIdRole = Qt::UserRole + 2;
    static constexpr int ActiveRole = Qt::UserRole + 3;
    // True once every recipient was sent or given up; the status then reads "Done".
    static constexpr int DoneRole = Qt::UserRole + 4;

    OutgoingJobsModel(const ListNameCache& listNames, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A new row for an unknown job, else UpdateRecord.
    void AddOrUpdateRecord(const Snapshot& snapshot);
    // Replaces the job's snapshot; a job without a row is ignored.
    void UpdateRecord(const Snapshot& snapshot);
    void RemoveRecord(std::int64_t jobId);
    void RemoveAllRecords();
    // Announces the rows updated since the last flush, as one span.
    void FlushChanges();

    // -1 when the job has no row.
    int FindRow(std::int64_t jobId) const;
    const Snapshot& SnapshotAt(int row) const { return records_.at(std::size_t(row)).snapshot; }

private:
    struct Record {
        Snapshot snapshot;
        std::string lists; // the names as they were when the row was built
        int progress = 0;  // clamped to 0..100
    };
    Record Build(const Snapshot& snapshot) const;
    QVariant Display(const Record& record, int column) const;
    void Reindex(std::size_t from);

    const ListNameCache& listNames_;
    std::vector<Record> records_;
    std::unordered_map<std::int64_t, std::size_t> rows_;
    std::set<std::int64_t> changed_;
};

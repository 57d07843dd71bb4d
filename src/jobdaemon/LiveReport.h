// The live report of the outgoing jobs: one small progress record per job, kept in memory so that
// the report in the main window shows every job's counts without asking the jobs database on each
// repaint. It follows the job store's signals and announces each change through signals of its
// own. A full collection from the database runs on a worker thread; at exit the list is saved to
// "LiveReport.snapshots" and loaded at the next start instead of collecting (the file is used
// once).
//
// Thread-safe: handlers run on whichever thread fires the job store's signal (the sending threads
// among them) and take the list's lock only around list operations; the report's own signals
// fire after the lock is released, so their handlers may call back in.
#pragma once

#include "jobdaemon/Signals.h"
#include "utility/process/WaitableThread.h"
#include "utility/text/StringList.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace boost::serialization {
class access;
}

namespace JobDaemon {

class Job;
class JobManager;
class Recipient;

class LiveReport {
public:
    class JobSnapshot {
    public:
        JobSnapshot() = default;
        JobSnapshot(std::int64_t jobId, std::string name, std::int32_t total, std::int32_t sent,
                    std::int32_t failed, std::int32_t willRetry, bool active,
                    StringList mailingLists, std::string subject);

        std::int64_t GetJobId() const { return jobId_; }
        const std::string& GetName() const { return name_; }
        std::int32_t GetTotalCount() const { return total_; }
        std::int32_t GetSentCount() const { return sent_; }
        // Given up.
        std::int32_t GetFailedCount() const { return failed_; }
        std::int32_t GetWillRetryCount() const { return willRetry_; }
        bool IsActive() const { return active_; }
        // The GUIDs of the lists the job was made for.
        const StringList& GetMailingLists() const { return mailingLists_; }
        const std::string& GetSubject() const { return subject_; }
        // (sent + failed) × 100 / total; 100 for a job without recipients.
        int GetProgressPercent() const;

        // A copy with the counts moved by the given amounts.
        JobSnapshot WithCountsMoved(int sent, int failed, int willRetry) const;

        bool operator==(const JobSnapshot&) const = default;

    private:
        friend class boost::serialization::access;
        // Stored in this order; the class version says which of the later fields a file has.
        template <typename Archive> void serialize(Archive& archive, unsigned version);

        std::int64_t jobId_ = 0;
        std::string name_;
        std::int32_t total_ = 0;
        std::int32_t sent_ = 0;
        std::int32_t failed_ = 0;
        std::int32_t willRetry_ = 0;
        bool active_ = false;
        StringList mailingLists_; // from class version 1
        std::string subject_;     // from class version 2
    };
    using Snapshots = std::vector<JobSnapshot>;

    // Connects to the manager's signals; with `collectNow` a collection starts at once.
    LiveReport(bool collectNow, JobManager& manager);
    // Waits for a running collection first.
    ~LiveReport();
    LiveReport(const LiveReport&) = delete;
    LiveReport& operator=(const LiveReport&) = delete;

    // Waits for a running collection, then collects every job anew on a worker thread.
    void StartCollectSnapshotsThread();
    // Waits, running the user interface's pump, until the running collection (if any) ends;
    // raises its failure (WaitableThread::Exception).
    void WaitForInitializeThread();
    // Replaces the list by the file's and deletes the file. False, the file deleted too, when it
    // cannot be opened or read.
    bool LoadSnapshotsFromFile(const std::filesystem::path& path);
    // Writes the list (the caller waited for the collector); a file that cannot be written whole
    // is removed. Never raises.
    void SaveSnapshotsToFile(const std::filesystem::path& path);
    // The list as it is now.
    Snapshots GetSnapshots();

    boost::signals2::signal<void(const JobSnapshot&)> SnapshotAdded;
    boost::signals2::signal<void(const JobSnapshot&)> SnapshotCollected;
    boost::signals2::signal<void()> CollectStarted;
    boost::signals2::signal<void()> CollectFinished;
    // Asked before each job of a collection; a job is skipped when a handler answers false.
    boost::signals2::signal<bool(), AllHandlersAgree> CanContinueCollecting;
    boost::signals2::signal<void(const JobSnapshot&)> SnapshotChanged;
    boost::signals2::signal<void(std::int64_t jobId)> SnapshotRemoved;
    boost::signals2::signal<void(const Snapshots&)> SnapshotsReset;

private:
    void CollectSnapshotsThread();
    // Null when the job is gone.
    std::unique_ptr<JobSnapshot> MakeSnapshot(std::int64_t jobId);
    JobSnapshot MakeSnapshot(Job& job);
    // Replaces the snapshot of the same job, or appends it.
    void Put(const JobSnapshot& snapshot);
    void Append(const JobSnapshot& snapshot);
    // The job's snapshot with its counts moved, when the job has one; fires SnapshotChanged.
    void MoveCounts(std::int64_t jobId, int sent, int failed, int willRetry);

    void OnJobCreated(std::int64_t jobId);
    void OnAllJobsDeleted();
    void OnJobDeleted(std::int64_t jobId);
    void OnJobChanged(const Job& job);
    void OnRecipientSent(const Recipient& recipient);
    void OnRecipientGaveUp(const Recipient& recipient);
    void OnRecipientFailedWillRetry(const Recipient& recipient);

    JobManager& manager_;
    std::recursive_mutex listMutex_; // guards snapshots_
    Snapshots snapshots_;
    std::mutex waitMutex_;      // one waiter at a time
    std::mutex collectorMutex_; // guards collector_
    std::unique_ptr<WaitableThread> collector_;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace JobDaemon

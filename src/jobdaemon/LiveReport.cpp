/*
 * Keeps one snapshot per job in snapshots_, fed in two ways: a worker thread rebuilds the list
 * from the job manager, and signal handlers patch it as jobs and recipients change. Job events
 * read the job again through MakeSnapshot, while recipient results only shift the counts of the
 * stored snapshot through MoveCounts. The worker and the handlers share snapshots_ under
 * listMutex_; collector_ passes from the starter to a waiter under collectorMutex_. A new
 * collection first waits for the previous one.
 */
#include "jobdaemon/LiveReport.h"

#include "jobdaemon/Job.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/Recipient.h"
#include "utility/log/DebugTrace.h"

#include <algorithm>
#include <utility>

namespace JobDaemon {

LiveReport::JobSnapshot::JobSnapshot(std::int64_t jobId, std::string name, std::int32_t total,
                                     std::int32_t sent, std::int32_t failed, std::int32_t willRetry,
                                     bool active, StringList mailingLists, std::string subject)
    : jobId_(jobId), name_(std::move(name)), total_(total), sent_(sent), failed_(failed),
      willRetry_(willRetry), active_(active), mailingLists_(std::move(mailingLists)),
      subject_(std::move(subject))
{
}

int LiveReport::JobSnapshot::GetProgressPercent() const
{
    // Guards the division below.
    if (total_ == 0)
        return 100;
    // Widened to 64 bits before the multiplication: 30,000,000 sent times 100 would overflow 32
    // bits. The division cuts the fraction, so 30 sent and 5 failed of 80 give 3500 / 80 = 43, and
    // 100 appears only once sent and failed together reach the total.
    return static_cast<int>((static_cast<std::int64_t>(sent_) + failed_) * 100 / total_);
}

LiveReport::JobSnapshot LiveReport::JobSnapshot::WithCountsMoved(int sent, int failed,
                                                                 int willRetry) const
{
    // The total, the active flag and the texts stay as copied; an amount may be negative, as when
    // a recipient leaves "will retry".
    JobSnapshot moved(*this);
    moved.sent_ += sent;
    moved.failed_ += failed;
    moved.willRetry_ += willRetry;
    return moved;
}

LiveReport::LiveReport(bool collectNow, JobManager& manager) : manager_(manager)
{
    Signals& signals = manager_.GetSignals();
    connections_.emplace_back(signals.Opened.connect([this] { StartCollectSnapshotsThread(); }));
    connections_.emplace_back(
        signals.JobCreated.connect([this](std::int64_t id) { OnJobCreated(id); }));
    connections_.emplace_back(signals.AllJobsDeleted.connect([this] { OnAllJobsDeleted(); }));
    connections_.emplace_back(
        signals.JobDeleted.connect([this](std::int64_t id) { OnJobDeleted(id); }));
    connections_.emplace_back(
        signals.JobChanged.connect([this](const Job& job) { OnJobChanged(job); }));
    // A template change takes the same path as a job change because the snapshot carries the
    // template's subject, which MakeSnapshot reads again.
    connections_.emplace_back(
        signals.JobTemplateChanged.connect([this](const Job& job) { OnJobChanged(job); }));
    connections_.emplace_back(signals.RecipientSent.connect(
        [this](const Recipient& recipient) { OnRecipientSent(recipient); }));
    // The message header and the error text are dropped; only the recipient's job and retry count
    // matter to the counts.
    connections_.emplace_back(signals.RecipientGaveUp.connect(
        [this](const Recipient& recipient, const CMimeHeader&, const std::string&) {
            OnRecipientGaveUp(recipient);
        }));
    connections_.emplace_back(signals.RecipientFailedWillRetry.connect(
        [this](const Recipient& recipient, const CMimeHeader&, const std::string&) {
            OnRecipientFailedWillRetry(recipient);
        }));
    // Comes after the connections, so changes made while the collection runs already reach the
    // handlers.
    if (collectNow)
        StartCollectSnapshotsThread();
}

// A failed collection cannot be reported from here; its list stays as far as it got.
LiveReport::~LiveReport()
{
    // Disconnected before the wait, so that a later Opened signal does not start another
    // collection once the wait is over.
    connections_.clear();
    try {
        WaitForInitializeThread();
    } catch (const std::exception&) {
    }
}

void LiveReport::StartCollectSnapshotsThread()
{
    // Must stay ahead of the lock: the wait takes collectorMutex_ itself, and that mutex is not
    // recursive.
    WaitForInitializeThread();
    std::lock_guard lock(collectorMutex_);
    collector_ = std::make_unique<WaitableThread>([this] { CollectSnapshotsThread(); });
}

void LiveReport::WaitForInitializeThread()
{
    DebugTraceLocation();
    DebugTrace("LiveReport.WaitForInitializeThread\n");
    // Held until the collector has ended, so a second caller blocks here and then finds collector_
    // empty instead of returning while the thread still runs.
    std::lock_guard waiting(waitMutex_);
    std::unique_ptr<WaitableThread> collector;
    {
        std::lock_guard lock(collectorMutex_);
        // Taken out under the short lock and waited for without it. Since collector_ is now empty,
        // a failure raised by Wait reaches this caller only; the next call finds nothing to wait
        // for.
        collector = std::move(collector_);
    }
    if (collector)
        collector->Wait();
    DebugTraceLocation();
    DebugTrace("LiveReport.WaitForInitializeThread returns\n");
}

LiveReport::Snapshots LiveReport::GetSnapshots()
{
    std::lock_guard lock(listMutex_);
    // The copy is made under the lock, so the caller can walk it while handlers change the list.
    return snapshots_;
}

void LiveReport::CollectSnapshotsThread()
{
    DebugTraceLocation();
    DebugTrace("LiveReport.CollectSnapshotsThread\n");
    CollectStarted();
    {
        std::lock_guard lock(listMutex_);
        snapshots_.clear();
    }
    manager_.ForEachJob([this](Job& job) {
        // With no handler connected nothing is asked and the job is collected. The return leaves
        // only this job's callback, so a refusal does not by itself end the walk over the jobs.
        if (!CanContinueCollecting.empty() && !CanContinueCollecting())
            return;
        JobSnapshot snapshot = MakeSnapshot(job);
        Append(snapshot);
        SnapshotCollected(snapshot);
    });
    CollectFinished();
    DebugTraceLocation();
    DebugTrace("LiveReport.CollectSnapshotsThread returns\n");
}

// The counts come from the database without the list's lock held.
LiveReport::JobSnapshot LiveReport::MakeSnapshot(Job& job)
{
    return JobSnapshot(job.GetId(), job.GetName(), job.GetRecipientCount(), job.GetSentCount(),
                       job.GetFailedCount(), job.GetRetryCount(), job.HasFlags(Job::ActiveFlag),
                       job.GetSourceListGuids(), manager_.GetTemplateSubject(job.GetTemplateUri()));
}

std::unique_ptr<LiveReport::JobSnapshot> LiveReport::MakeSnapshot(std::int64_t jobId)
{
    std::unique_ptr<Job> job = manager_.FindJob(jobId);
    return job ? std::make_unique<JobSnapshot>(MakeSnapshot(*job)) : nullptr;
}

void LiveReport::Append(const JobSnapshot& snapshot)
{
    std::lock_guard lock(listMutex_);
    snapshots_.push_back(snapshot);
}

void LiveReport::Put(const JobSnapshot& snapshot)
{
    std::lock_guard lock(listMutex_);
    auto found = std::find_if(snapshots_.begin(), snapshots_.end(), [&](const JobSnapshot& old) {
        return old.GetJobId() == snapshot.GetJobId();
    });
    // Replacing in place keeps the job's position in the list.
    if (found != snapshots_.end())
        *found = snapshot;
    else
        snapshots_.push_back(snapshot);
}

void LiveReport::OnJobCreated(std::int64_t jobId)
{
    // A job already gone when its signal is handled adds nothing and announces nothing.
    if (std::unique_ptr<JobSnapshot> snapshot = MakeSnapshot(jobId)) {
        Append(*snapshot);
        SnapshotAdded(*snapshot);
    }
}

void LiveReport::OnAllJobsDeleted()
{
    {
        // The inner block ends the lock before SnapshotsReset fires.
        std::lock_guard lock(listMutex_);
        snapshots_.clear();
    }
    SnapshotsReset(Snapshots());
}

void LiveReport::OnJobDeleted(std::int64_t jobId)
{
    // Fires before the erase, so a handler that calls GetSnapshots can still find the job.
    SnapshotRemoved(jobId);
    std::lock_guard lock(listMutex_);
    std::erase_if(snapshots_,
                  [jobId](const JobSnapshot& snapshot) { return snapshot.GetJobId() == jobId; });
}

// The job object handed over is the sender's and read-only here, so the counts come from a fresh
// read; a job deleted meanwhile changes nothing.
void LiveReport::OnJobChanged(const Job& job)
{
    if (std::unique_ptr<JobSnapshot> snapshot = MakeSnapshot(job.GetId())) {
        Put(*snapshot);
        SnapshotChanged(*snapshot);
    }
}

void LiveReport::MoveCounts(std::int64_t jobId, int sent, int failed, int willRetry)
{
    JobSnapshot moved;
    {
        std::lock_guard lock(listMutex_);
        auto found =
            std::find_if(snapshots_.begin(), snapshots_.end(),
                         [jobId](const JobSnapshot& old) { return old.GetJobId() == jobId; });
        // A job without a snapshot has no counts to move, and SnapshotChanged stays silent.
        if (found == snapshots_.end())
            return;
        // Worked out and stored under one lock, so two sending threads reporting at once both
        // count. The copy in `moved` outlives the lock for the signal below.
        moved = found->WithCountsMoved(sent, failed, willRetry);
        *found = moved;
    }
    SnapshotChanged(moved);
}

// The retry count is the one before the result was applied: a recipient that had failed before
// leaves "will retry" now.
void LiveReport::OnRecipientSent(const Recipient& recipient)
{
    MoveCounts(recipient.GetJobId(), 1, 0, recipient.GetRetryCount() != 0 ? -1 : 0);
}

void LiveReport::OnRecipientGaveUp(const Recipient& recipient)
{
    // With a retry count of 2 the recipient moves from "will retry" to failed (+1, -1); with 0 it
    // was never counted there, so only failed grows.
    MoveCounts(recipient.GetJobId(), 0, 1, recipient.GetRetryCount() != 0 ? -1 : 0);
}

void LiveReport::OnRecipientFailedWillRetry(const Recipient& recipient)
{
    MoveCounts(recipient.GetJobId(), 0, 0, 1);
}

} // namespace JobDaemon

// The scheduling side of the scheduler: the tick, each account's quota and batches, and the way
// one recipient's message reaches the queue.
#include "jobdaemon/OutgoingMailScheduler.h"

#include "datalayer/PrivateHeaders.h"
#include "utility/log/Log.h"

#include <sys/prctl.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

namespace JobDaemon {

const boost::posix_time::time_duration OutgoingMailScheduler::DefaultRetryInterval =
    boost::posix_time::minutes(15);

OutgoingMailScheduler::OutgoingMailScheduler(JobMapper& mapper, IQueue& queue,
                                             DeliveryThrottle& throttle, Signals& signals)
    : mapper_(mapper), queue_(queue), throttle_(throttle), signals_(signals),
      audit_(mapper.GetAuditMapper()), templates_(signals),
      retryIntervalSeconds_(DefaultRetryInterval.total_seconds()),
      purgeDice_(std::random_device()())
{
    sentConnection_ =
        queue_.ConnectSent([this](const std::string& account, const CMimeHeader& header) {
            OnMessageSent(account, header);
        });
    failedConnection_ = queue_.ConnectFailed(
        [this](const std::string& account, const CMimeHeader& header, const std::string& error) {
            OnMessageFailed(account, header, error);
        });
}

OutgoingMailScheduler::~OutgoingMailScheduler() = default;

void OutgoingMailScheduler::SetRetryInterval(const boost::posix_time::time_duration& interval)
{
    retryIntervalSeconds_ = interval.total_seconds();
}

boost::posix_time::time_duration OutgoingMailScheduler::RetryInterval() const
{
    return boost::posix_time::seconds(retryIntervalSeconds_.load());
}

void OutgoingMailScheduler::SetMaxRetryCount(int count)
{
    maxRetryCount_ = count;
}

void OutgoingMailScheduler::SetPacingUnit(std::chrono::milliseconds unit)
{
    pacingUnitMilliseconds_ = unit.count();
}

namespace {

// The rests handlers asked for on this thread while it schedules recipients, not yet slept.
struct SchedulerThreadRest {
    bool scheduling = false;
    std::chrono::milliseconds owed{0};
};
thread_local SchedulerThreadRest schedulerThreadRest;

// Marks the calling thread as scheduling for the guard's life.
class SchedulingRecipients {
public:
    SchedulingRecipients() { schedulerThreadRest.scheduling = true; }
    ~SchedulingRecipients() { schedulerThreadRest.scheduling = false; }
    SchedulingRecipients(const SchedulingRecipients&) = delete;
    SchedulingRecipients& operator=(const SchedulingRecipients&) = delete;
};

// The kernel may end a sleep as late as the thread's timer slack allows (50 µs by default); a
// pacing sleep measured 140 µs late (median, virtual machine), 65 µs with a slack of 1 ns. Over a
// recipient's sleeps that stretched the pacing by about a percent.
void WakeSchedulerThreadOnTime()
{
    thread_local bool punctual = false;
    if (!punctual)
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    punctual = true;
}

} // namespace

void OutgoingMailScheduler::DeferPace(int units)
{
    deferredPaceUnits_ += units;
}

void RestInSchedulerPace(std::chrono::milliseconds rest)
{
    if (schedulerThreadRest.scheduling)
        schedulerThreadRest.owed += rest;
    else
        std::this_thread::sleep_for(rest);
}

void OutgoingMailScheduler::Pace(int units)
{
    units += std::exchange(deferredPaceUnits_, 0);
    const long long unit = std::max(pacingUnitMilliseconds_.load(), 0LL);
    const auto rest = std::chrono::milliseconds(unit * units) + std::exchange(schedulerThreadRest.owed, {});
    if (rest <= std::chrono::milliseconds::zero())
        return;
    WakeSchedulerThreadOnTime();
    std::this_thread::sleep_for(rest);
}

bool OutgoingMailScheduler::CanRetry(const Recipient& recipient) const
{
    return recipient.GetRetryCount() < maxRetryCount_.load();
}

void OutgoingMailScheduler::Tick()
{
    templates_.Clear(); // templates and settings changed meanwhile are read anew
    ApplyRecordedDeliveries();
    JobCollection jobs;
    queue_.ForEachAccount([&](const std::string& account) { ScheduleAccount(account, jobs); });
    DeleteFinishedJobs();
    jobs.ForEach([&](Job& job) { signals_.JobProgressed(job.GetId()); });
}

void OutgoingMailScheduler::DeleteFinishedJobs()
{
    mapper_.ForEachJob([](Job& job) {
        if (!job.HasUnsentRecipients())
            job.DeleteIfFinished();
    });
}

std::pair<int, int> OutgoingMailScheduler::GetQuota(const std::string& accountId)
{
    const IQueue::Room room = queue_.GetRoom(accountId);
    return {throttle_.GetAllowedCount(accountId, room.free, room.queued), room.free};
}

bool OutgoingMailScheduler::IsThrottled(const std::string& accountId)
{
    return throttle_.GetAllowedCount(accountId, 1, 0) == 0;
}

// The priority batch takes at most half the quota; the plain pending batch and then the batch of
// every pending kind (retries included) fill the rest.
void OutgoingMailScheduler::ScheduleAccount(const std::string& accountId, JobCollection& jobs)
{
    auto [quota, free] = GetQuota(accountId);
    if (IsThrottled(accountId))
        signals_.AccountThrottled(accountId);
    else
        signals_.AccountNotThrottled(accountId);
    if (quota > 0) {
        struct Batch {
            int limit;
            bool pending;
            bool priority;
        };
        const Batch batches[] = {
            {quota / 2, false, true}, {quota, true, false}, {quota, false, false}};
        int added = 0;
        for (const Batch& batch : batches) {
            if (added >= quota)
                break;
            std::vector<std::int64_t> ids = mapper_.GetEligibleRecipients(
                accountId, batch.limit - added, batch.pending, batch.priority);
            added += ScheduleRecipients(accountId, ids, jobs);
        }
        if (added > 0)
            WriteLog(LogLevel::Debug, "[Scheduler] Added %i messages.", added);
        throttle_.RecordDeliveries(accountId, added);
        if (purgeDice_() % 100 == 0)
            throttle_.PurgeDeliveries(accountId);
    }
    if (free > quota) {
        if (signals_.CanProcessAccount(accountId))
            NoteHeldBack(accountId, RedistributeExcess(accountId, free - quota));
    } else if (free > 0) {
        heldBack_.erase(accountId); // room and no limit in the way: every hold here has ended
    }
}

// A full queue (no room) or an aborted look says nothing about the holds: they go on.
void OutgoingMailScheduler::NoteHeldBack(const std::string& accountId,
                                         std::vector<std::int64_t> ids)
{
    std::set<std::int64_t> held(ids.begin(), ids.end());
    const std::set<std::int64_t>& before = heldBack_[accountId];
    int started = 0;
    for (std::int64_t id : held)
        started += before.count(id) == 0 ? 1 : 0;
    unsentCount_ += started;
    heldBack_[accountId] = std::move(held);
}

bool OutgoingMailScheduler::GetUnsentCount(int& count) const
{
    count = unsentCount_.load();
    return true;
}

// Every id is listed as enqueued before any message is composed, so a crash in between leaves
// the recipient listed, never queued twice; the start-up synchronisation lists it again only
// when its message reached the outbox.
int OutgoingMailScheduler::ScheduleRecipients(const std::string& accountId,
                                              const std::vector<std::int64_t>& ids,
                                              JobCollection& jobs)
{
    if (ids.empty())
        return 0;
    SchedulingRecipients scheduling;
    mapper_.SetEnqueued(ids, true, false);
    std::vector<std::int64_t> notQueued;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        try {
            if (ScheduleRecipient(ids[index], jobs) == Outcome::NotQueued)
                notQueued.push_back(ids[index]);
        } catch (const std::exception& error) {
            WriteLog(LogLevel::Error, "Recipient %lld of outgoing account %s was not scheduled: %s",
                     static_cast<long long>(ids[index]), accountId.c_str(), error.what());
            notQueued.push_back(ids[index]);
        } catch (...) {
            WriteLog(LogLevel::Debug, "OutgoingMailScheduler.ScheduleRecipients -- unknown "
                                      "exception.");
            notQueued.insert(notQueued.end(), ids.begin() + std::ptrdiff_t(index), ids.end());
            break;
        }
    }
    Pace(0); // the rests owed since the last recipient's check or queueing
    mapper_.SetEnqueued(notQueued, false, false);
    return static_cast<int>(ids.size());
}

OutgoingMailScheduler::Outcome OutgoingMailScheduler::ScheduleRecipient(std::int64_t id,
                                                                        JobCollection& jobs)
{
    Pace(4);
    std::unique_ptr<Recipient> recipient = mapper_.FindRecipient(id);
    if (!recipient || recipient->IsGivenUp() || recipient->IsSent())
        return Outcome::NotQueued;
    if (!signals_.CanProcessRecipient(*recipient))
        return Outcome::NotQueued;
    Pace(2);
    Job* job = jobs.Find(recipient->GetJobId());
    std::unique_ptr<Job> found;
    if (!job) {
        found = mapper_.FindJob(recipient->GetJobId());
        if (!found)
            return Outcome::NotQueued;
        job = found.get();
    }
    bool queued = false;
    try {
        queued = EnqueueRecipient(*job, *recipient);
    } catch (const std::exception& failure) {
        BookFailure(*recipient, CMimeHeader(), failure.what());
        return Outcome::BookedAsFailed;
    }
    NoteQueueAnswer(recipient->GetOutAccountId(), queued);
    if (!queued)
        return Outcome::NotQueued; // nothing was sent: due again at the next tick, no retry spent
    if (found)
        jobs.Add(std::move(found));
    return Outcome::Queued;
}

// One line when an account's queue starts refusing messages and one when it takes them again,
// however many recipients are offered in between.
void OutgoingMailScheduler::NoteQueueAnswer(const std::string& accountId, bool queued)
{
    if (!queued && refusingAccounts_.insert(accountId).second)
        WriteLog(LogLevel::Warning,
                 "The outgoing queue of account %s refuses messages; its recipients stay due and "
                 "are offered again at every tick.",
                 accountId.c_str());
    else if (queued && refusingAccounts_.erase(accountId) > 0)
        WriteLog(LogLevel::Info, "The outgoing queue of account %s takes messages again.",
                 accountId.c_str());
}

bool OutgoingMailScheduler::EnqueueRecipient(Job& job, const Recipient& recipient)
{
    CMessage message = templates_.Compose(recipient, job);
    Pace(1);
    message.SetHeader(kRecipientIdField, std::to_string(recipient.GetId()));
    bool queued =
        recipient.IsPriority()
            ? queue_.EnqueuePriority(recipient.GetOutAccountId(), job.GetReturnPath(), message)
            : queue_.Enqueue(recipient.GetOutAccountId(), job.GetReturnPath(), message);
    DeferPace(1); // slept with the next recipient's first rest
    return queued;
}

} // namespace JobDaemon

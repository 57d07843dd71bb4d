// The outgoing scheduler: once per tick it hands the due recipients of the jobs to the outgoing
// mail queue, account by account, never more than each account's throttle allows, and books the
// send results the queue reports back into the jobs.
//
// The road of a recipient: selected (due, on a pending line of an active job); listed in
// enqueued_recipients before its message is composed, so no later tick selects it again; its
// message composed from the job's template and queued with the header "X-Zqk-Recipient-Id"; the
// queue reports the message sent or failed on a sending thread and the result is journalled in
// the delivery audit file; the next tick writes the journalled results into the database (sent,
// on to the job's next account, back to its first account after the retry interval, or given up)
// and takes the recipients off enqueued_recipients. After a restart the enqueued list is rebuilt
// from the messages still queued and the journal still holds the results not yet written, so no
// recipient is scheduled twice and no result is lost.
//
// A recipient whose message cannot be composed is booked as a failed attempt under the retry
// policy, like a message that failed to send. One that the queue refuses (a full disk, an outbox
// that cannot be written, an account removed meanwhile) was never sent: it stays due and is
// offered again at the next tick, with no retry spent.
//
// A recipient that an account's queue had room for but its throttle held back, and that no other
// account of its job could take, counts once as a message not sent because of a sending limit
// (GetUnsentCount). It counts again only after its hold has ended (it was queued, moved on, or
// the account had room under its limit) and a new one begins, not once per tick it waits.
//
// Tick and SynchronizeEnqueuedRecipients run on one thread at a time; the two result handlers
// run on the sending threads and only read the database, append to the journal and fire signals.
#pragma once

#include "engine/OutgoingQueue.h"
#include "jobdaemon/DeliveryRecord.h"
#include "jobdaemon/DeliveryThrottle.h"
#include "jobdaemon/JobCollection.h"
#include "jobdaemon/JobMapper.h"
#include "jobdaemon/JobTemplateCache.h"
#include "jobdaemon/Signals.h"
#include "mime/MimeHeader.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/signals2/connection.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace JobDaemon {

// A rest that a handler of the scheduler's signals takes (the engine's recipient check rests a
// millisecond). On a thread that is scheduling recipients it is slept with the scheduler's next
// pacing rest, one wake-up for both; elsewhere at once.
void RestInSchedulerPace(std::chrono::milliseconds rest);

class DeliveryAuditMapper;

class OutgoingMailScheduler {
public:
    // The scheduler runs at idle priority and paces its work per recipient: 4 units before it,
    // 2 after its continue check, 1 before and 1 after it is queued. Tests and benchmarks set 0.
    static constexpr std::chrono::milliseconds DefaultPacingUnit{5};
    static constexpr int DefaultMaxRetryCount = 5;
    static const boost::posix_time::time_duration DefaultRetryInterval; // 15 minutes

    // Connects to the queue's sent and failed signals until destroyed.
    OutgoingMailScheduler(JobMapper& mapper, IQueue& queue, DeliveryThrottle& throttle,
                          Signals& signals);
    ~OutgoingMailScheduler();
    OutgoingMailScheduler(const OutgoingMailScheduler&) = delete;
    OutgoingMailScheduler& operator=(const OutgoingMailScheduler&) = delete;

    // Added to the failure time when a failed recipient starts again at its job's first account.
    void SetRetryInterval(const boost::posix_time::time_duration& interval);
    // A failed recipient is retried while its retry count is below this, else given up.
    void SetMaxRetryCount(int count);
    void SetPacingUnit(std::chrono::milliseconds unit);

    // Applies the journalled results, schedules every account of the queue, lets finished
    // temporary jobs delete themselves and announces the progress of the jobs that got messages.
    void Tick();
    // Writes the journalled send results into the database, then empties the journal.
    void ApplyRecordedDeliveries();
    // The results journalled before a restart are written first; then enqueued_recipients holds
    // exactly the recipients whose messages wait in an outbox. Run once when the store starts.
    void SynchronizeEnqueuedRecipients();

    // The steps of a tick, named in the log and tried one by one by the tests.
    void ScheduleAccount(const std::string& accountId, JobCollection& jobs);
    // (quota, free capacity of the account's queue).
    std::pair<int, int> GetQuota(const std::string& accountId);
    // Some throttle rule of the account has no delivery left now.
    bool IsThrottled(const std::string& accountId);
    // Returns the number of ids given, queued or not: that many count against the throttle.
    int ScheduleRecipients(const std::string& accountId, const std::vector<std::int64_t>& ids,
                           JobCollection& jobs);
    // Offers up to `count` due recipients that the account's throttle holds back to the other
    // accounts of their jobs; returns the ids of those that stay held back on this account.
    std::vector<std::int64_t> RedistributeExcess(const std::string& accountId, int count);
    void UpdateRecordedDeliveries(const DeliveryAuditMapper::Records& records);
    bool CanRetry(const Recipient& recipient) const;
    // The recipients held back by a sending limit since the scheduler was made, each once per
    // hold. Always true; safe from any thread.
    bool GetUnsentCount(int& count) const;

    // The result handlers, called by the queue on the sending threads.
    void OnMessageSent(const std::string& accountId, const CMimeHeader& header);
    void OnMessageFailed(const std::string& accountId, const CMimeHeader& header,
                         const std::string& error);

    // The decimal id of "X-Zqk-Recipient-Id"; -1 when it is missing or not a number.
    static std::int64_t GetRecipientIdFromHeader(const CMimeHeader& header);
    std::unique_ptr<Recipient> FindRecipientOfMessage(const CMimeHeader& header);

private:
    // What became of one selected recipient.
    enum class Outcome {
        Queued,
        NotQueued,      // taken off enqueued_recipients at once
        BookedAsFailed, // stays listed until its journalled failure is applied
    };
    Outcome ScheduleRecipient(std::int64_t id, JobCollection& jobs);
    // The queue's answer; a composition failure raises.
    bool EnqueueRecipient(Job& job, const Recipient& recipient);
    // Journals the failure as "will retry" or "gave up" (at once for a failure for good) and
    // announces it.
    void BookFailure(const Recipient& recipient, const CMimeHeader& header,
                     const std::string& error);
    void LogLostResult(const char* outcome, const std::string& accountId, const CMimeHeader& header,
                       const char* error);
    void NoteQueueAnswer(const std::string& accountId, bool queued);
    // Counts the ids not held back on the account at its last look, and remembers these.
    void NoteHeldBack(const std::string& accountId, std::vector<std::int64_t> ids);
    void DeleteFinishedJobs();
    // Sleeps the units given and those deferred so far.
    void Pace(int units);
    // Adds units to the next Pace: rests with no work between them are one sleep, one wake-up.
    void DeferPace(int units);
    boost::posix_time::time_duration RetryInterval() const;

    JobMapper& mapper_;
    IQueue& queue_;
    DeliveryThrottle& throttle_;
    Signals& signals_;
    DeliveryAuditMapper& audit_;
    JobTemplateCache templates_;
    std::atomic<long long> retryIntervalSeconds_;
    std::atomic<int> maxRetryCount_{DefaultMaxRetryCount};
    std::atomic<long long> pacingUnitMilliseconds_{DefaultPacingUnit.count()};
    int deferredPaceUnits_ = 0;              // the tick's thread alone
    std::minstd_rand purgeDice_;             // the tick's thread alone
    std::set<std::string> refusingAccounts_; // the tick's thread alone
    std::map<std::string, std::set<std::int64_t>> heldBack_; // the tick's thread alone
    std::atomic<int> unsentCount_{0};
    boost::signals2::scoped_connection sentConnection_;
    boost::signals2::scoped_connection failedConnection_;
};

} // namespace JobDaemon

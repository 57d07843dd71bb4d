// The booking side of the scheduler: send results journalled on the sending threads, written into
// the database by the next tick; the start-up synchronisation with the outboxes; and the
// redistribution of recipients that a throttle holds back.
#include "jobdaemon/OutgoingMailScheduler.h"

#include "datalayer/PrivateHeaders.h"
#include "jobdaemon/Exception.h"
#include "utility/log/Log.h"
#include "utility/net/PermanentFailure.h"

#include <charconv>
#include <map>
#include <set>

namespace JobDaemon {

std::int64_t OutgoingMailScheduler::GetRecipientIdFromHeader(const CMimeHeader& header)
{
    const std::string text = header.GetValue(kRecipientIdField);
    std::int64_t id = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return -1;
    return id;
}

std::unique_ptr<Recipient> OutgoingMailScheduler::FindRecipientOfMessage(const CMimeHeader& header)
{
    std::int64_t id = GetRecipientIdFromHeader(header);
    return id == -1 ? nullptr : mapper_.FindRecipient(id);
}

// The handlers run on the transport's sender threads, which must not see the store's errors (a
// store closed for exit, a busy database): the result is logged as lost instead, and its
// recipient stays listed as enqueued until the next start.
void OutgoingMailScheduler::OnMessageSent(const std::string& accountId, const CMimeHeader& header)
{
    try {
        std::unique_ptr<Recipient> recipient = FindRecipientOfMessage(header);
        if (!recipient)
            return;
        audit_.RecordSent(recipient->GetId(), recipient->GetJobId());
        signals_.RecipientSent(*recipient);
    } catch (const std::exception& error) {
        LogLostResult("sent", accountId, header, error.what());
    }
}

void OutgoingMailScheduler::OnMessageFailed(const std::string& accountId, const CMimeHeader& header,
                                            const std::string& error)
{
    try {
        if (std::unique_ptr<Recipient> recipient = FindRecipientOfMessage(header))
            BookFailure(*recipient, header, error);
    } catch (const std::exception& failure) {
        LogLostResult("failed", accountId, header, failure.what());
    }
}

void OutgoingMailScheduler::LogLostResult(const char* outcome, const std::string& accountId,
                                          const CMimeHeader& header, const char* error)
{
    WriteLog(LogLevel::Error,
             "The %s message of recipient %lld (outgoing account %s) could not be booked: %s",
             outcome, static_cast<long long>(GetRecipientIdFromHeader(header)), accountId.c_str(),
             error);
}

// A failure for good (a server's word that the recipient's mailbox does not exist or is disabled,
// an address with no form that can be sent) is given up at once: another attempt would only hear
// it again. Every other failure is tried again up to the count.
void OutgoingMailScheduler::BookFailure(const Recipient& recipient, const CMimeHeader& header,
                                        const std::string& error)
{
    if (CanRetry(recipient) && !IsFailedForGood(error)) {
        audit_.RecordWillRetry(recipient.GetId(), recipient.GetJobId());
        signals_.RecipientFailedWillRetry(recipient, header, error);
    } else {
        audit_.RecordGaveUp(recipient.GetId(), recipient.GetJobId());
        signals_.RecipientGaveUp(recipient, header, error);
    }
}

void OutgoingMailScheduler::ApplyRecordedDeliveries()
{
    audit_.ApplyAndClear(
        [this](const DeliveryAuditMapper::Records& records) { UpdateRecordedDeliveries(records); });
}

namespace {

// A failed attempt: at once on the job's next account, else on its first one after the interval.
// A recipient whose job is gone cannot be sent any more.
void ScheduleNextAttempt(Recipient& recipient, const boost::posix_time::ptime& failedAt,
                         const boost::posix_time::time_duration& retryInterval)
{
    try {
        if (recipient.MoveToNextOutAccount()) {
            recipient.ScheduleRetry(failedAt);
        } else {
            recipient.MoveToFirstOutAccount();
            recipient.ScheduleRetry(failedAt + retryInterval);
        }
    } catch (const std::exception&) {
        recipient.GiveUp();
    }
}

} // namespace

// Each record is applied to its own copy read from the database, in journal order, so of two
// results of one recipient the later decides. The changed recipients are saved and taken off
// enqueued_recipients in one transaction, before the journal is emptied: a kill -9 in between
// leaves the journal whole, and its records are then passed over, since a record applies only to
// a recipient still listed as enqueued. A record of a recipient that no longer exists only
// releases its mark; one whose id now names a recipient of another job is not applied.
//
// The departures of the sent messages are recorded with their accounts' throttles before the
// recipients are saved: a kill -9 in between records them a second time at the next start,
// which holds back at most a few messages for a window, where the other order could let too many
// through.
void OutgoingMailScheduler::UpdateRecordedDeliveries(const DeliveryAuditMapper::Records& records)
{
    std::set<std::int64_t> recorded;
    for (const DeliveryRecord& record : records)
        recorded.insert(record.recipientId);
    const std::map<std::int64_t, std::unique_ptr<Recipient>> listed =
        mapper_.FindEnqueuedRecipients(recorded);
    RecipientBuffer buffer;
    std::vector<std::int64_t> released;
    std::map<std::string, std::vector<boost::posix_time::ptime>> departures;
    for (const DeliveryRecord& record : records) {
        auto found = listed.find(record.recipientId);
        if (found == listed.end())
            continue; // applied before, or its recipient reset meanwhile
        if (!found->second) {
            released.push_back(record.recipientId);
            continue;
        }
        auto recipient = std::make_unique<Recipient>(*found->second);
        if (recipient->GetJobId() != record.jobId) {
            WriteLog(LogLevel::Warning,
                     "The send result of recipient %lld of job %lld was not applied: the "
                     "recipient belongs to job %lld now.",
                     static_cast<long long>(record.recipientId),
                     static_cast<long long>(record.jobId),
                     static_cast<long long>(recipient->GetJobId()));
            continue;
        }
        switch (record.state) {
        case DeliveryRecord::Sent:
            recipient->SetSent();
            departures[recipient->GetOutAccountId()].push_back(record.time);
            break;
        case DeliveryRecord::GaveUp:
            recipient->GiveUp();
            break;
        case DeliveryRecord::WillRetry:
            ScheduleNextAttempt(*recipient, record.time, RetryInterval());
            break;
        default:
            throw Exception("Internal error in OutgoingMailScheduler::UpdateRecordedDeliveries");
        }
        released.push_back(recipient->GetId());
        buffer.Add(std::move(recipient));
    }
    for (const auto& [account, times] : departures)
        throttle_.RecordDepartures(account, times);
    mapper_.SaveRecipientsAndRelease(buffer, released);
}

// The journal is applied first: results of messages that left the outboxes before a restart are
// written, and their recipients' marks go with them.
void OutgoingMailScheduler::SynchronizeEnqueuedRecipients()
{
    ApplyRecordedDeliveries();
    std::vector<std::int64_t> ids;
    bool complete = true;
    queue_.ForEachAccount([&](const std::string& account) {
        try {
            queue_.ForEachQueuedMessage(account, [&](const CMimeHeader& header) {
                ids.push_back(GetRecipientIdFromHeader(header));
            });
        } catch (const std::exception& error) {
            WriteLog(LogLevel::Error,
                     "The messages queued for outgoing account %s could not be listed; the "
                     "recipients listed as queued stay so: %s",
                     account.c_str(), error.what());
            complete = false;
        }
    });
    // Without a complete picture no mark is dropped: a recipient kept back until the next start
    // is better than one sent twice.
    mapper_.SetEnqueued(ids, true, complete);
}

std::vector<std::int64_t> OutgoingMailScheduler::RedistributeExcess(const std::string& accountId,
                                                                    int count)
{
    std::map<std::string, bool> throttled;
    auto isThrottled = [&](const std::string& account) {
        auto found = throttled.find(account);
        if (found == throttled.end())
            found = throttled.emplace(account, IsThrottled(account)).first;
        return found->second;
    };
    RecipientBuffer moved;
    std::vector<std::int64_t> held;
    for (std::int64_t id : mapper_.GetEligibleRecipients(accountId, count, false, false)) {
        std::unique_ptr<Recipient> recipient = mapper_.FindRecipient(id);
        if (!recipient || !signals_.CanProcessRecipient(*recipient))
            continue;
        const std::string before = recipient->GetOutAccountId();
        try {
            if (!recipient->MoveToNextOutAccount())
                recipient->MoveToFirstOutAccount();
        } catch (const std::exception&) {
            continue; // its job is gone
        }
        const std::string& after = recipient->GetOutAccountId();
        if (after != before && !isThrottled(after))
            moved.Add(std::move(recipient));
        else
            held.push_back(id);
    }
    mapper_.SaveRecipients(moved);
    return held;
}

} // namespace JobDaemon

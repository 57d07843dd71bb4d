/*
 * Turns the job store's signals into engine actions. JobSignalHandlers answers the scheduler's
 * continue questions, passes send results on to the send-result handler and connects the functions
 * that log failed sends. AccountCompleteThrottleLogger listens on its own to the two throttle
 * signals and remembers which accounts it has warned about. Both classes keep scoped connections,
 * so their slots are disconnected when the object goes.
 */
#include "enginethreads/JobSignalHandlers.h"

#include "datalayer/PrivateHeaders.h"
#include "engine/RunFlags.h"
#include "jobdaemon/OutgoingMailScheduler.h"
#include "jobdaemon/Signals.h"
#include "mime/MimeHeader.h"
#include "utility/address/AddressTexts.h"
#include "utility/log/Log.h"
#include "utility/net/PermanentFailure.h"
#include "utility/process/ThreadCounter.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

// The cast fits the id to the "%u" of the log lines.
unsigned CurrentThreadId()
{
    return static_cast<unsigned>(CurrentKernelThreadId());
}

// The result is already in the jobs database; a list store that fails here must not turn the
// send into a failure on the sender thread.
template <typename Body> void Guarded(const char* what, Body&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Error, "Error %s: %s", what, error.what());
    } catch (...) {
        WriteLog(LogLevel::Error, "Error %s: unknown error", what);
    }
}

} // namespace

std::string GetReturnPathHint(const CMimeHeader& header)
{
    const std::string value = header.GetValue(kReturnPathOverrideField);
    // An empty override is no mistake and gives no hint; only a text that is there and fails the
    // check does.
    if (!value.empty() && !IsValidEmailAddressList(value))
        return "Invalid incoming mail account email address?";
    return "";
}

std::string DescribeSendError(const CMimeHeader& header, const std::string& error)
{
    const std::string hint = GetReturnPathHint(header);
    // An error "550 rejected" with a hint reads "(Invalid incoming mail account email address?)
    // 550 rejected".
    return hint.empty() ? error : "(" + hint + ") " + error;
}

void LogRecipientFailedWillRetry(const JobDaemon::Recipient& recipient, const CMimeHeader& header,
                                 const std::string& error)
{
    WriteLog(LogLevel::Error,
             "Error sending message \"%s\" to %s; will retry later: %s (attempt #%u) [%u]",
             header.GetValue("Subject").c_str(), recipient.GetEmail().c_str(),
             DescribeSendError(header, error).c_str(),
             static_cast<unsigned>(recipient.GetRetryCount()), CurrentThreadId());
}

// A failure for good says so itself ("Failed for good: ..."), with the server's reply.
void LogRecipientGaveUp(const JobDaemon::Recipient& recipient, const CMimeHeader& header,
                        const std::string& error)
{
    // "Too many retries" is concluded from the error not being marked as final. The error is
    // logged as it came, without the return-path hint that the retry line adds.
    WriteLog(LogLevel::Error, "Giving up sending message \"%s\" to %s%s: %s [%u]",
             header.GetValue("Subject").c_str(), recipient.GetEmail().c_str(),
             IsFailedForGood(error) ? "" : " (too many retries)", error.c_str(),
             CurrentThreadId());
}

// The slots capture `this`. The connections are declared after the reader, the mutex and the list,
// so they are made last and dropped first, and a slot finds those members alive.
AccountCompleteThrottleLogger::AccountCompleteThrottleLogger(DisplayNameReader readDisplayName,
                                                             JobDaemon::Signals& signals)
    : readDisplayName_(std::move(readDisplayName)),
      throttled_(signals.AccountThrottled.connect(
          [this](const std::string& id) { OnAccountThrottled(id); })),
      notThrottled_(signals.AccountNotThrottled.connect(
          [this](const std::string& id) { OnAccountNotThrottled(id); }))
{
}

void AccountCompleteThrottleLogger::OnAccountThrottled(const std::string& accountId)
{
    {
        // Check and entry share one hold of the lock, so two threads cannot both find the account
        // missing and warn twice.
        std::lock_guard lock(warnedMutex_);
        if (std::find(warned_.begin(), warned_.end(), accountId) != warned_.end())
            return;
        warned_.push_back(accountId);
    }
    // Outside the lock, because the reader is foreign code that may take its time or other locks.
    WriteLog(LogLevel::Warning,
             "Outgoing mail server %s is about to reach its sending limit; some messages will be "
             "sent later.",
             readDisplayName_(accountId).c_str());
}

void AccountCompleteThrottleLogger::OnAccountNotThrottled(const std::string& accountId)
{
    std::lock_guard lock(warnedMutex_);
    // Forgetting the account arms the next warning: throttled, throttled, not throttled, throttled
    // gives two warnings. An account that was not warned about is simply not found.
    warned_.erase(std::remove(warned_.begin(), warned_.end(), accountId), warned_.end());
}

// The slots hold `sendResults` by reference, so it must outlive this object.
JobSignalHandlers::JobSignalHandlers(JobDaemon::Signals& signals, SendResultHandler& sendResults)
{
    // Handlers of one signal run in the order of connection: on a final failure the member's
    // state is updated before the log line.
    connections_.emplace_back(signals.CanProcessRecipient.connect([](JobDaemon::Recipient&) {
        // The rest comes before the flag is read, so an abort raised during it already counts in
        // this answer.
        JobDaemon::RestInSchedulerPace(std::chrono::milliseconds(1));
        return !IsAborted();
    }));
    // No rest here: the pace is set by the question asked for a recipient.
    connections_.emplace_back(
        signals.CanProcessAccount.connect([](const std::string&) { return !IsAborted(); }));
    connections_.emplace_back(signals.RecipientSent.connect(
        [&sendResults](const JobDaemon::Recipient& recipient) {
            Guarded("booking a sent message", [&] { sendResults.OnRecipientSent(recipient); });
        }));
    // An exception leaving this slot would end the signal's round before the logging slot
    // connected further down, so Guarded also protects the log line.
    connections_.emplace_back(signals.RecipientGaveUp.connect(
        [&sendResults](const JobDaemon::Recipient& recipient, const CMimeHeader& header,
                       const std::string& error) {
            Guarded("booking a failed message",
                    [&] { sendResults.OnRecipientGaveUp(recipient, header, error); });
        }));
    // A job changed in this process is read afresh at its next result.
    connections_.emplace_back(signals.JobChanged.connect(
        [&sendResults](const JobDaemon::Job& job) { sendResults.ForgetJob(job.GetId()); }));
    connections_.emplace_back(signals.JobDeleted.connect(
        [&sendResults](std::int64_t jobId) { sendResults.ForgetJob(jobId); }));
    // This signal and the next name no job, so everything remembered is dropped.
    connections_.emplace_back(
        signals.AllJobsDeleted.connect([&sendResults] { sendResults.ForgetAllJobs(); }));
    connections_.emplace_back(
        signals.JobsImported.connect([&sendResults] { sendResults.ForgetAllJobs(); }));
    connections_.emplace_back(signals.RecipientFailedWillRetry.connect(&LogRecipientFailedWillRetry));
    // Must stay after the booking slot of the same signal to keep the order described above.
    connections_.emplace_back(signals.RecipientGaveUp.connect(&LogRecipientGaveUp));
}

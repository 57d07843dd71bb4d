// What the main engine thread connects to the job store's signals for as long as it lives: the
// scheduler's continue questions answered from the engine flags, the send results handed to the
// send-result handler, failed sends logged, and one warning per throttling episode of an
// outgoing account.
#pragma once

#include "enginethreads/SendResultHandler.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CMimeHeader;
namespace JobDaemon {
class Signals;
}

// "Invalid incoming mail account email address?" when the message's return-path override holds
// a text that is not an address list; "" otherwise.
std::string GetReturnPathHint(const CMimeHeader& header);
// The error text, preceded by the hint in parentheses when there is one.
std::string DescribeSendError(const CMimeHeader& header, const std::string& error);

void LogRecipientFailedWillRetry(const JobDaemon::Recipient& recipient, const CMimeHeader& header,
                                 const std::string& error);
void LogRecipientGaveUp(const JobDaemon::Recipient& recipient, const CMimeHeader& header,
                        const std::string& error);

// Warns once when an outgoing account reaches its sending limit, and again only after the
// throttle has let messages through. Fired on the job daemon thread alone; the lock only keeps
// the list sound should that change.
class AccountCompleteThrottleLogger {
public:
    // The account's display name ("?" when it cannot be read).
    using DisplayNameReader = std::function<std::string(const std::string& accountId)>;

    AccountCompleteThrottleLogger(DisplayNameReader readDisplayName, JobDaemon::Signals& signals);

    void OnAccountThrottled(const std::string& accountId);
    void OnAccountNotThrottled(const std::string& accountId);

private:
    DisplayNameReader readDisplayName_;
    std::mutex warnedMutex_; // guards warned_
    std::vector<std::string> warned_;
    boost::signals2::scoped_connection throttled_;
    boost::signals2::scoped_connection notThrottled_;
};

// The connections of the main engine thread; disconnected when destroyed.
class JobSignalHandlers {
public:
    JobSignalHandlers(JobDaemon::Signals& signals, SendResultHandler& sendResults);

private:
    std::vector<boost::signals2::scoped_connection> connections_;
};

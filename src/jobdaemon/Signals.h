// The signal hub of the job store: what happens to jobs and recipients is announced here, and the
// engine answers the two asking signals to halt the scheduler's loops while it is paused or
// stopping. The job manager owns one hub and hands it to the job mapper and the scheduler.
//
// Handlers run synchronously on the thread that fires (the GUI thread, the job daemon thread or a
// sending thread) and protect their own state. The asking signals combine their handlers' answers
// with a logical AND that stops at the first false; with no handler connected they answer true.
#pragma once

#include "mime/MimeHeader.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <string>

namespace JobDaemon {

class Job;
class Recipient;

// True unless a handler answers false; the handlers after that one are not called.
struct AllHandlersAgree {
    using result_type = bool;

    template <typename Iterator> bool operator()(Iterator first, Iterator last) const
    {
        for (; first != last; ++first) {
            if (!*first)
                return false;
        }
        return true;
    }
};

class Signals {
public:
    template <typename Signature> using Signal = boost::signals2::signal<Signature>;
    template <typename Signature>
    using AskingSignal = boost::signals2::signal<Signature, AllHandlersAgree>;
    using FailureSignal =
        Signal<void(const Recipient&, const CMimeHeader& header, const std::string& error)>;

    Signals() = default;
    // Disconnects every handler.
    ~Signals();
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

    // The jobs database was opened and brought to the current schema.
    Signal<void()> Opened;
    Signal<void(const std::int64_t jobId)> JobCreated;
    Signal<void()> AllJobsDeleted;
    Signal<void(const std::int64_t jobId)> JobDeleted;
    Signal<void(const Job&)> JobChanged;
    Signal<void()> JobsImported;
    // Asked before the scheduler queues or moves a recipient.
    AskingSignal<bool(Recipient&)> CanProcessRecipient;
    // Asked before the scheduler offers an account's held-back recipients to other accounts.
    AskingSignal<bool(const std::string& accountId)> CanProcessAccount;
    // Once per tick for each job that got recipients queued.
    Signal<void(const std::int64_t jobId)> JobProgressed;
    Signal<void(const Recipient&)> RecipientSent;
    FailureSignal RecipientFailedWillRetry;
    FailureSignal RecipientGaveUp;
    // Per account and tick: the throttle allows no message now, or it does.
    Signal<void(const std::string& accountId)> AccountThrottled;
    Signal<void(const std::string& accountId)> AccountNotThrottled;
    // The message of the job's template was changed.
    Signal<void(const Job&)> JobTemplateChanged;
};

} // namespace JobDaemon

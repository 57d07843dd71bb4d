/*
 * Turns the send daemon's completion reports into a log line and a send action in the originating
 * list's action log. On completion the message file's header is read once; the log line is written
 * first, then the header's origin id leads to a live list, to which the action is appended. Locks
 * are taken in a fixed order: the store's mutex, then the list's. Errors on this path end as debug
 * log lines, while a direct call of the booking method passes them to its caller.
 */
#include "enginethreads/SendDaemonMessageHandler.h"

#include "datalayer/CAction.h"
#include "datalayer/CMailingList.h"
#include "enginethreads/ListLookup.h"
#include "datalayer/PrivateHeaders.h"
#include "engine/PtimeToCTime.h"
#include "engine/SentMessageHeader.h"
#include "mime/MimeHeader.h"
#include "senddaemon/SendDaemon.h"
#include "utility/log/Log.h"
#include "utility/process/ThreadCounter.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/time/Clock.h"

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

unsigned SenderThreadId()
{
    // The cast makes the id match the %u in the log formats.
    return static_cast<unsigned>(CurrentKernelThreadId());
}

[[noreturn]] void ThrowLastError()
{
    throw std::runtime_error(GetLastErrorMessage());
}

// A log that another thread or process holds open for a moment is tried again at once, for
// up to three seconds.
DataLayer::CActions OpenActionsWithRetry(const DataLayer::CMailingList& list)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        try {
            DataLayer::CActions actions = list.GetActions();
            // The count itself is dropped: the call is made here so that an error it throws falls
            // inside the try and is retried.
            actions.GetCount();
            return actions;
        } catch (...) {
            // The time is checked only after a failure, so at least one attempt is made. A failure
            // at 2.9 seconds leads to another try, one at 3.1 seconds is rethrown.
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(3))
                throw;
        }
    }
}

// A kill -9 leaves the whole record or none; the message itself has gone out already.
void AppendSendAction(DataLayer::CMailingList& list, const std::string& recipient,
                      const std::string& hint)
{
    // The check for deletion and the append share this hold, so no thread that honours the mutex
    // can delete the list between them.
    std::lock_guard lock(list.GetMutex());
    if (list.IsDeleted())
        return;
    OpenActionsWithRetry(list).AppendWhole(
        {recipient, PtimeToCTime(Clock::Instance().Now()), hint, DataLayer::CAction::typeSend});
}

} // namespace

// Only references are kept: the daemon, the lists and the counter must outlive the handler.
CSendDaemonMessageHandler::CSendDaemonMessageHandler(SendDaemon::CSendDaemon& daemon,
                                                     DataLayer::CMailingLists& lists,
                                                     CThreadCounter& threadCounter)
    : daemon_(daemon), lists_(lists), threadCounter_(threadCounter)
{
}

void CSendDaemonMessageHandler::SendDaemon_OnSendComplete(const std::string& accountId,
                                                          const std::string& file,
                                                          const std::string& sender,
                                                          const std::string& recipients)
{
    try {
        // Read once for both: the subject for the log, the origin list for the action.
        CMimeHeader header;
        const bool loaded = LoadSentMessageHeader(file, header);
        // Logged before the load result is acted on, so a sent message whose file cannot be read
        // still gets its line, with an empty subject.
        LogSentMessage(accountId, loaded ? header.GetValue("Subject") : std::string(), sender,
                       recipients);
        if (!loaded)
            ThrowLastError();
        // The recipients go in as one string, so a completed message books at most one action.
        AddSendActionFromHeader(header, recipients);
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Debug, "#### SendDaemon_OnSendComplete (%u, %s) exception - %s.",
                 SenderThreadId(), file.c_str(), error.what());
    } catch (...) {
        WriteLog(LogLevel::Debug, "#### SendDaemon_OnSendComplete (%u, %s) exception - %s.",
                 SenderThreadId(), file.c_str(), "unknown");
    }
}

void CSendDaemonMessageHandler::LogSentMessage(const std::string& accountId,
                                               const std::string& subject,
                                               const std::string& sender,
                                               const std::string& recipient)
{
    std::string method;
    std::string host;
    // Neither result is checked: a value the daemon does not fill in stays empty and is no error.
    daemon_.GetAccountValue(accountId, "SendMethod", method);
    daemon_.GetAccountValue(accountId, "HostName", host);
    // The host is named only when the account's send method equals the configured SMTP sender id.
    if (method == GetRecentSettingString(Settings::Service::SmtpSenderID))
        WriteLog(LogLevel::Info, "Sent message \"%s\" from %s to %s (through %s) [%u].\n",
                 subject.c_str(), sender.c_str(), recipient.c_str(), host.c_str(),
                 SenderThreadId());
    else
        WriteLog(LogLevel::Info, "Sent message \"%s\" from %s to %s. [%u]\n", subject.c_str(),
                 sender.c_str(), recipient.c_str(), SenderThreadId());
}

void CSendDaemonMessageHandler::AddSendActionToOriginList(const std::filesystem::path& file,
                                                          const std::string& recipient)
{
    CMimeHeader header;
    if (!header.LoadFromFile(file))
        ThrowLastError();
    AddSendActionFromHeader(header, recipient);
}

// The store mutex only once the message is known to come from a list.
void CSendDaemonMessageHandler::AddSendActionFromHeader(const CMimeHeader& header,
                                                        const std::string& recipient)
{
    const std::string origin = header.GetValue(kOriginListIdField);
    if (origin.empty())
        return;
    // Only a missing field is an error; a hint that is present but empty is booked as it is.
    if (!header.HasField(kSourceHintField))
        throw std::runtime_error("The sent message has no source hint");
    const std::string hint = header.GetValue(kSourceHintField);
    // Held to the end of the function, so that the index found below still denotes the same list
    // when it is fetched and written.
    std::lock_guard lock(lists_.GetMutex());
    const int index = FindLiveList(lists_, origin);
    if (index < 0)
        throw std::runtime_error("Invalid message origin");
    DataLayer::CMailingList list = lists_.GetAt(index);
    AppendSendAction(list, recipient, hint);
}

// A failed send books no action and writes no log line here.
void CSendDaemonMessageHandler::SendDaemon_OnSendError(const std::string&, const std::string&,
                                                       const std::string&, const std::string&,
                                                       const std::string&)
{
}

void CSendDaemonMessageHandler::SendDaemon_OnThreadStart()
{
    // Registers the calling thread, so this must run on the sender thread itself, as must the exit
    // slot that undoes it.
    threadCounter_.RegisterCurrentThread();
}

void CSendDaemonMessageHandler::SendDaemon_OnThreadExit()
{
    threadCounter_.UnregisterCurrentThread();
}

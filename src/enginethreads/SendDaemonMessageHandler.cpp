#include "enginethreads/SendDaemonMessageHandler.h"

#include "datalayer/CAction.h"
#include "datalayer/CMailingList.h"
#include "enginethreads/ListLookup.h"
#include "datalayer/PrivateHeaders.h"
#include "engine/PtimeToCTime.h"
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
    return static_cast<unsigned>(gettid());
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
            actions.GetCount();
            return actions;
        } catch (...) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(3))
                throw;
        }
    }
}

// A kill -9 between the append and the last field leaves a record with the fields written so
// far; the message itself has gone out already.
void AppendSendAction(DataLayer::CMailingList& list, const std::string& recipient,
                      const std::string& hint)
{
    std::lock_guard lock(list.GetMutex());
    if (list.IsDeleted())
        return;
    DataLayer::CActions actions = OpenActionsWithRetry(list);
    DataLayer::CAction action = actions.GetAt(actions.Append(true));
    action.SetEmail(recipient);
    action.SetSource(hint);
    action.SetTime(PtimeToCTime(Clock::Instance().Now()));
    action.SetType(DataLayer::CAction::typeSend);
}

} // namespace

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
        LogSentMessage(accountId, file, sender, recipients);
        AddSendActionToOriginList(file, recipients);
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Debug, "#### SendDaemon_OnSendComplete (%u, %s) exception - %s.",
                 SenderThreadId(), file.c_str(), error.what());
    } catch (...) {
        WriteLog(LogLevel::Debug, "#### SendDaemon_OnSendComplete (%u, %s) exception - %s.",
                 SenderThreadId(), file.c_str(), "unknown");
    }
}

void CSendDaemonMessageHandler::LogSentMessage(const std::string& accountId,
                                               const std::string& file,
                                               const std::string& sender,
                                               const std::string& recipient)
{
    CMimeHeader header;
    std::string subject;
    if (header.LoadFromFile(file))
        subject = header.GetValue("Subject");
    std::string method;
    std::string host;
    daemon_.GetAccountValue(accountId, "SendMethod", method);
    daemon_.GetAccountValue(accountId, "HostName", host);
    if (method == GetSettingString(Settings::Service::SmtpSenderID))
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
    std::lock_guard lock(lists_.GetMutex());
    CMimeHeader header;
    if (!header.LoadFromFile(file))
        ThrowLastError();
    const std::string origin = header.GetValue(kOriginListIdField);
    if (origin.empty())
        return;
    if (!header.HasField(kSourceHintField))
        throw std::runtime_error("The sent message has no source hint");
    const std::string hint = header.GetValue(kSourceHintField);
    const int index = FindLiveList(lists_, origin);
    if (index < 0)
        throw std::runtime_error("Invalid message origin");
    DataLayer::CMailingList list = lists_.GetAt(index);
    AppendSendAction(list, recipient, hint);
}

void CSendDaemonMessageHandler::SendDaemon_OnSendError(const std::string&, const std::string&,
                                                       const std::string&, const std::string&,
                                                       const std::string&)
{
}

void CSendDaemonMessageHandler::SendDaemon_OnThreadStart()
{
    threadCounter_.RegisterCurrentThread();
}

void CSendDaemonMessageHandler::SendDaemon_OnThreadExit()
{
    threadCounter_.UnregisterCurrentThread();
}

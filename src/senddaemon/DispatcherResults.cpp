// The dispatcher's booking of send results, on the senders' worker threads. Every result is
// passed on while the message file still lies at the reported path; only then is the file
// moved into ".Removed" to be deleted there, or into ".Sent". A kill -9 before that leaves the
// message in ".Queue", from where the next initialisation queues it again.
#include "senddaemon/Dispatcher.h"

#include "senddaemon/BatchCounts.h"
#include "senddaemon/BatchFolder.h"
#include "senddaemon/DispatcherEvents.h"
#include "senddaemon/MessageAddresses.h"
#include "senddaemon/OutboxFolders.h"
#include "senddaemon/SenderLog.h"
#include "utility/files/FileOperations.h"
#include "utility/files/FileStatus.h"
#include "utility/runtime/LastError.h"
#include "utility/log/Log.h"

#include <cerrno>
#include <unistd.h>

namespace SendDaemon {

namespace {

void LogIfStillQueued(const char* event, const std::string& file)
{
    if (PathExists(file))
        WriteLog(LogLevel::Debug, "#### %s - message not deleted from queue (%u, %s).", event,
                 SenderThreadNumber(), file.c_str());
}

} // namespace

// Takes the file of a reported result out of ".Queue"; its batch then holds one message less. The
// file lies in ".Queue", which only this dispatcher uses, so no other holder is waited for.
bool CDispatcher::DeleteReportedFile(const std::string& file)
{
    if (!removal_.Take(file) && unlink(file.c_str()) != 0) {
        SetLastErrorMessageFromWin32(errno);
        LogIfStillQueued("DeleteReportedFile", file);
        return false;
    }
    NoteMessageRemoved(file);
    return true;
}

bool CDispatcher::OnSendFailed(const std::string& file, const std::string& error)
{
    LogSenderMessage(SenderLogDebug, "Failed to send the message!");
    MessageEnvelope envelope = TakeEnvelope(file);
    if (IDispatcher_SendMessageEvents* sink = eventsSink_) {
        try {
            sink->Dispatcher_OnSendError(accountId_, file, envelope.from, envelope.recipients, error);
        } catch (...) {
            DeleteReportedFile(file);
            throw;
        }
    }
    return DeleteReportedFile(file);
}

void CDispatcher::MessageSender_OnSendError(const std::string& file, const std::string& error)
{
    OnSendFailed(file, error);
}

void CDispatcher::MessageSender_OnSendComplete(const std::string& file)
{
    MessageEnvelope envelope = TakeEnvelope(file);
    if (IDispatcher_SendMessageEvents* sink = eventsSink_) {
        try {
            sink->Dispatcher_OnSendComplete(accountId_, file, envelope.from, envelope.recipients);
        } catch (...) {
            DeleteReportedFile(file);
            throw;
        }
    }
    if (GetSaveSentMessages()) {
        // The sent folder is opened without the dispatcher's lock: the lock's holder may be
        // waiting for this very sender to stop.
        CBatchFolder sent;
        if (!SendDaemon::GetSentFolder(accountFolder_, sent) || !sent.CopyMessage(file, true, true)) {
            LogSenderFormat(SenderLogError, "Error while moving message \"%s\" to \"%s\" folder: %s",
                            file.c_str(), kSentFolderName.data(), GetLastErrorMessage().c_str());
            LogIfStillQueued("MessageSender_OnSendComplete", file);
        }
    } else if (!DeleteReportedFile(file)) {
        LogSenderFormat(SenderLogWarning,
                        "Message in file \"%s\" has been just sent and it may get sent again to the "
                        "same recipient. Please visit the product page to get supportWe suggest "
                        "that you exit the application that caused the error. The following error "
                        "has occurred: %s",
                        file.c_str(), GetLastErrorMessage().c_str());
    }
}

void CDispatcher::MessageSender_OnThreadStart()
{
    if (IDispatcher_SendMessageEvents* sink = eventsSink_)
        sink->Dispatcher_OnThreadStart();
}

void CDispatcher::MessageSender_OnThreadExit()
{
    if (IDispatcher_SendMessageEvents* sink = eventsSink_)
        sink->Dispatcher_OnThreadExit();
}

} // namespace SendDaemon

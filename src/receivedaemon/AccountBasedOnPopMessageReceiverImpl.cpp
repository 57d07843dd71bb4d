#include "receivedaemon/AccountBasedOnPopMessageReceiverImpl.h"

#include "receivedaemon/AccountMapper.h"
#include "receivedaemon/Exception.h"

#include "mime/MimeHeader.h"
#include "utility/files/FileOperations.h"
#include "utility/files/TempNames.h"
#include "utility/log/DebugTrace.h"
#include "utility/log/Log.h"
#include "utility/runtime/LastError.h"
#include "utility/time/Clock.h"

#include <utility>

namespace ReceiveDaemon::Implementation {

namespace {

// A receiver call whose failure ends the operation: its reason becomes the exception's text.
template <typename Call> void Guarded(Call&& call)
{
    ClearLastErrorMessage();
    if (!std::forward<Call>(call)())
        throw Exception(HasLastErrorMessage() ? GetLastErrorMessage() : "Unknown error");
}

// The scratch file of one Receive, deleted however Receive ends.
class DownloadFile {
public:
    DownloadFile() : path_(CreateTempFileInTempFolder()) {}
    ~DownloadFile() { DeleteFileWithRetry(path_); }
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The progress callback lives only as long as the Receive that installed it: the handler may be
// gone once Receive has returned.
class ProgressCallbackScope {
public:
    ProgressCallbackScope(PopMessageReceiver& receiver, Account::ReceiveProgressHandler* handler)
        : receiver_(receiver)
    {
        if (handler)
            receiver_.SetProgressCallback([handler] { return handler->IsCancelled(); });
    }
    ~ProgressCallbackScope() { receiver_.ClearProgressCallback(); }
    ProgressCallbackScope(const ProgressCallbackScope&) = delete;
    ProgressCallbackScope& operator=(const ProgressCallbackScope&) = delete;

private:
    PopMessageReceiver& receiver_;
};

// Whether the message may leave the server: the rules have run over it, and the server does not
// keep its only whole copy.
bool MayLeaveServer(const Message& message)
{
    return message.HasFlags(Message::Processed) && !message.HasFlags(Message::CutAtSizeLimit);
}

} // namespace

AccountBasedOnPopMessageReceiverImpl::AccountBasedOnPopMessageReceiverImpl(
    AccountMapper& store, std::unique_ptr<PopMessageReceiver> receiver)
    : AccountImpl(store), receiver_(std::move(receiver))
{
}

void AccountBasedOnPopMessageReceiverImpl::SetMaxMessageSize(int kilobytes)
{
    maxKilobytes_ = kilobytes;
    receiver_->SetMaxMessageSize(kilobytes);
}

void AccountBasedOnPopMessageReceiverImpl::SetTrace(bool on, const std::filesystem::path& folder)
{
    receiver_->SetTrace(on, folder);
}

void AccountBasedOnPopMessageReceiverImpl::SetReceiver(std::unique_ptr<PopMessageReceiver> receiver)
{
    receiver_ = std::move(receiver);
}

void AccountBasedOnPopMessageReceiverImpl::ClearMessages()
{
    GetStore().GetInboxMessageMapper().DeleteAccountMessages(GetId());
}

void AccountBasedOnPopMessageReceiverImpl::ConfigureForAccount()
{
    Guarded([&] {
        return receiver_->ConfigureAccount(GetHostName(), GetLogin(), GetPassword(), GetPort(),
                                           GetTimeout(), GetAccountUids());
    });
}

void AccountBasedOnPopMessageReceiverImpl::TestConnection()
{
    Guarded([&] {
        return receiver_->Configure(GetHostName(), GetLogin(), GetPassword(), GetPort(),
                                    GetTimeout());
    });
    Guarded([&] { return receiver_->Connect(); });
    receiver_->Disconnect();
}

ReceiveResult AccountBasedOnPopMessageReceiverImpl::Receive(ReceiveProgressHandler* handler)
{
    ConfigureForAccount();
    ProgressCallbackScope callback(*receiver_, handler);
    Guarded([&] { return receiver_->Connect(); });
    ReceiveResult result;
    try {
        Guarded([&] { return receiver_->GetMessageCount(result.serverCount); });
        DebugTraceLocation();
        DebugTrace("Checking for new mail on account %s.\n", GetDisplayName().c_str());
        DownloadFile file;
        for (int number = 1; number <= result.serverCount; ++number)
            ReceiveMessage(number, file.Path(), handler, result);
    } catch (...) {
        receiver_->Disconnect();
        throw;
    }
    receiver_->Disconnect();
    return result;
}

void AccountBasedOnPopMessageReceiverImpl::ReceiveMessage(int number,
                                                          const std::filesystem::path& file,
                                                          ReceiveProgressHandler* handler,
                                                          ReceiveResult& result)
{
    ClearLastErrorMessage();
    if (receiver_->IsMessageRead(number))
        return;
    // Not known, or not to be told: a message is taken only when it is surely new.
    if (HasLastErrorMessage())
        throw Exception(GetLastErrorMessage());
    ++result.newCount;
    Guarded([&] {
        return receiver_->RetrieveMessage(
            number, file, "", [this, handler](const std::string& header, const std::string& uid) {
                ReportMessageHeaders(handler, header, uid);
            });
    });
    const bool cut = receiver_->IsLastRetrievalCut();
    std::string uid;
    Guarded([&] { return receiver_->GetMessageUid(number, uid); });
    if (handler)
        handler->OnMessageDownloaded(file, uid);

    Message message(file);
    message.SetPopNumber(number);
    message.SetUid(uid);
    message.SetReceivedAt(Clock::Instance().Now());
    if (cut) {
        message.SetFlags(Message::CutAtSizeLimit);
        WriteLog(LogLevel::Warning,
                 "The message with UID %s on account %s is larger than the limit of %d KB: only "
                 "its beginning was stored, and it is left on the server.",
                 uid.c_str(), GetDisplayName().c_str(), maxKilobytes_);
    }
    StoreReceivedMessage(message,
                         [&] { Guarded([&] { return receiver_->MarkMessageRead(number); }); });
    ++result.storedCount;
}

void AccountBasedOnPopMessageReceiverImpl::ReportMessageHeaders(ReceiveProgressHandler* handler,
                                                                const std::string& header,
                                                                const std::string& uid)
{
    if (!handler)
        return;
    CMimeHeader fields;
    if (!fields.Parse(header))
        return;
    handler->OnMessageHeaders(GetId(), fields.GetValue("Subject"), fields.GetValue("From"),
                              fields.GetValue("To"), uid);
}

// Marks, by the account's mode, the messages to delete beside those the rules marked; true when
// there is any. Messages the rules have not run over, and messages cut at the size limit, stay
// on the server whatever the mode says.
bool AccountBasedOnPopMessageReceiverImpl::MarkMessagesToDelete()
{
    const int mode = GetMode();
    int count = 0;
    ForEachMessage([&](Message& message) {
        if (!MayLeaveServer(message))
            return;
        if (!message.HasFlags(Message::RemoveFromServer)) {
            const bool keep = message.HasFlags(Message::Recognised)
                                  ? (mode & KeepRecognised) != 0
                                  : (mode & KeepUnrecognised) != 0;
            if (keep)
                return;
            message.SetFlags(Message::RemoveFromServer);
        }
        ++count;
    });
    return count > 0;
}

// A kill -9 after the marking pass leaves the marks saved (each message is one transaction), and
// the next pass finds them; one during the session leaves the mailbox as it was (no QUIT, no
// deletion); one after QUIT and before the purge leaves processed messages in the inbox whose
// server copies are gone: the next pass that connects finds them gone and purges them.
int AccountBasedOnPopMessageReceiverImpl::DeleteProcessedMessages()
{
    if (!MarkMessagesToDelete())
        return 0;
    ConfigureForAccount();
    Guarded([&] { return receiver_->Connect(); });
    int deleted = 0;
    try {
        ForEachMessage([&](Message& message) { DeleteMarkedMessage(message, deleted); });
    } catch (...) {
        receiver_->Disconnect();
        throw;
    }
    // The server deletes only when the session ends well; until then nothing may be purged,
    // so that the next pass finds the marked messages again.
    Guarded([&] { return receiver_->Disconnect(); });
    // Processed messages leave the inbox whether they left the server or not: their UIDs stay
    // known, so those left there are not downloaded again.
    GetStore().GetInboxMessageMapper().DeleteMessages(GetId(), Message::Processed,
                                                      Message::KeepInStore);
    return deleted;
}

void AccountBasedOnPopMessageReceiverImpl::DeleteMarkedMessage(const Message& message, int& deleted)
{
    if (!message.HasFlags(Message::RemoveFromServer) || !MayLeaveServer(message))
        return;
    const int number = FindMessageNumberByUid(message);
    if (number < 1)
        return; // gone from the server already
    ClearLastErrorMessage();
    if (receiver_->DeleteMessage(number))
        ++deleted;
    else
        WriteLog(LogLevel::Warning,
                 "The server of account %s did not delete the message with UID %s: %s",
                 GetDisplayName().c_str(), message.GetUid().c_str(), GetLastErrorMessage().c_str());
}

// Numbers change between connections (a message deleted before another moves it up): the
// number the message had when it was downloaded is tried first, then its UID is looked up.
int AccountBasedOnPopMessageReceiverImpl::FindMessageNumberByUid(const Message& message)
{
    std::string uid;
    if (receiver_->GetMessageUid(message.GetPopNumber(), uid) && uid == message.GetUid())
        return message.GetPopNumber();
    int number = -1;
    if (receiver_->FindMessageNumber(message.GetUid(), number))
        return number;
    return -1;
}

} // namespace ReceiveDaemon::Implementation

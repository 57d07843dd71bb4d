#include "deliverydaemon/StoredMessageProcessor.h"

#include "deliverydaemon/UnhandledMailForward.h"

#include "receivedaemon/PrivateHeaderFilter.h"

#include "engine/EngineException.h"
#include "engine/RunFlags.h"
#include "mime/MimeHeader.h"
#include "sqlite3x/SqliteDatabase.h"
#include "utility/address/EmailAddress.h"
#include "utility/log/Log.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

using ReceiveDaemon::Account;
using ReceiveDaemon::Message;

namespace {

// The rules' work on the current message: committed, or undone when processing breaks off.
class MessageWork {
public:
    explicit MessageWork(ApplyDaemon::Filter& filter) : filter_(filter) {}
    ~MessageWork()
    {
        if (!committed_)
            filter_.Discard();
    }
    MessageWork(const MessageWork&) = delete;
    MessageWork& operator=(const MessageWork&) = delete;

    std::vector<std::string> Commit()
    {
        std::vector<std::string> actions = filter_.Commit();
        committed_ = true;
        return actions;
    }

private:
    ApplyDaemon::Filter& filter_;
    bool committed_ = false;
};

// The member store's part of the current message's work: every change the rules make to the
// members (of every list: they share one file) is one transaction of it, committed only once the
// mail the rules composed is in the job store, and rolled back with a discard. Without a member
// store there is nothing to hold.
//
// Lock order: the members' write turn first, then (inside the rules) the lists' table lock.
// Other threads that write members wait for the message, milliseconds. Code that holds the table
// lock and then writes members (list copy and delete do) would wait for the turn while the
// message waits for the table lock: it gives up after the database's busy time-out with its
// error, and the message goes on. Such code should take the members' turn before the table lock.
class MemberChanges {
public:
    explicit MemberChanges(const DataLayer::CMailingLists& lists)
    {
        if (const auto& mapper = lists.GetMemberMapper())
            transaction_.emplace(mapper->GetDatabase());
    }

    void Commit()
    {
        if (transaction_)
            transaction_->Commit();
    }

private:
    std::optional<SqliteDatabase::ScopedTransaction> transaction_;
};

// The stored text without private header fields. The inbox is filtered when a message is
// stored; a row written another way (older data) is filtered here, so that no sender steers
// what the rules or a forward send on.
std::string ReceivedText(const Message& message)
{
    ReceiveDaemon::FilteredMessage filtered =
        ReceiveDaemon::RemovePrivateHeaders(message.GetMime());
    if (filtered.removedFields > 0)
        WriteLog(LogLevel::Warning,
                 "Removed %zu private header field(s) (X-Zqk-..., X-Wq-...) from the stored "
                 "message with UID %s before processing it.",
                 filtered.removedFields, message.GetUid().c_str());
    return std::move(filtered.text);
}

// A header that cannot be read gives empty values: the line is for the user, nothing hangs on it.
void LogIncomingMessage(const std::string& text)
{
    CMimeHeader header;
    header.Parse(text);
    const std::string subject = header.GetValue("Subject");
    const std::string from = EmailAddress(header.GetValue("From")).GetAddress();
    const std::string to = EmailAddress(header.GetValue("To")).GetAddress();
    WriteLog(LogLevel::Info, "Processing message \"%s\" from %s to %s.\n", subject.c_str(),
             from.c_str(), to.c_str());
}

std::string CurrentExceptionText()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return ExceptionErrorText(&error);
    } catch (...) {
        return "Unknown exception";
    }
}

} // namespace

StoredMessageProcessor::StoredMessageProcessor(DataLayer::CMailingLists& lists,
                                               ApplyDaemon::Filter& filter,
                                               ApplyDaemon::IMessenger& messenger,
                                               ApplyRulesProgressHandler* progress)
    : lists_(lists), filter_(filter), messenger_(messenger), progress_(progress)
{
}

void StoredMessageProcessor::ProcessAccountMessages(std::int64_t accountId, Account& account)
{
    try {
        account.ForEachMessage([&](Message& message) {
            try {
                ProcessStoredMessage(accountId, account, message);
            } catch (...) {
                if (cancelled_)
                    throw;
                KeepFailure("Error processing message (" + message.GetUid() +
                            "); it stays in the inbox for the next cycle");
            }
        });
    } catch (...) {
        if (cancelled_)
            throw;
        KeepFailure("Error processing the messages of incoming mail account \"" +
                    account.GetDisplayName() + "\"");
    }
}

void StoredMessageProcessor::ProcessStoredMessage(std::int64_t accountId, const Account& account,
                                                  Message& message)
{
    ThrowIfAborted();
    if (message.HasFlags(Message::Processed))
        return;
    const std::string uid = message.GetUid();
    if (progress_)
        progress_->OnProcessingMessage(uid);
    const std::string text = ReceivedText(message);
    LogIncomingMessage(text);

    // Declared first, ended last: a discard of the work undoes its commands inside it.
    MemberChanges memberChanges(lists_);
    MessageWork work(filter_);
    const Verdict verdict = ApplyBoundLists(accountId, text, uid);
    // The lists already applied are undone with the work: the whole message comes again.
    ThrowIfAborted();
    ForwardUnhandledMessage(account, verdict, text);
    // The mail first, then the members, then (by the walk) the message's flags. What a kill -9
    // leaves between them: before the mail, nothing; between the mail and the members, the mail
    // alone, and the message comes again and composes it once more (a subscriber's confirmation
    // can go twice); between the members and the flags, everything, and the message comes again
    // to rules that now find its sender a member. Never a member whose mail was lost, nor one
    // half made (added but not yet given the mode the rules chose).
    const std::vector<std::string> actions = work.Commit();
    memberChanges.Commit();
    message.SetFlags(verdict.flags | Message::Processed);
    if (progress_)
        progress_->OnMessageProcessed(accountId, actions, uid);
}

void StoredMessageProcessor::RaiseFirstFailure()
{
    if (firstFailure_)
        std::rethrow_exception(std::exchange(firstFailure_, nullptr));
}

StoredMessageProcessor::Verdict StoredMessageProcessor::ApplyBoundLists(std::int64_t accountId,
                                                                        const std::string& text,
                                                                        const std::string& uid)
{
    Verdict verdict;
    for (int index = FindNextListOfAccount(accountId, 0); index != -1;
         index = FindNextListOfAccount(accountId, index + 1)) {
        ThrowIfAborted();
        const DataLayer::CMailingList list = lists_.GetAt(index);
        const std::string kind = list.GetKindName(true);
        const std::string name = list.GetName();
        if (list.IsDeleted() || !list.IsEnabled()) {
            WriteLog(LogLevel::Info, "%s \"%s\" is disabled; ignoring the message.", kind.c_str(),
                     name.c_str());
        } else if (list.IsActive()) {
            const Verdict listVerdict = ApplyListToMessage(list, text, uid);
            verdict.flags |= listVerdict.flags;
            verdict.looping = verdict.looping || listVerdict.looping;
        } else {
            WriteLog(LogLevel::Info, "%s \"%s\" is not active; ignoring the message.", kind.c_str(),
                     name.c_str());
        }
    }
    return verdict;
}

// Each list reads a copy of its own, so that nothing one list's rules do to the message reaches
// the next list.
StoredMessageProcessor::Verdict
StoredMessageProcessor::ApplyListToMessage(const DataLayer::CMailingList& list,
                                           const std::string& text, const std::string& uid)
{
    Verdict verdict;
    try {
        CMessage message;
        message.Parse(text);
        WriteLog(LogLevel::Info, "%s \"%s\" is processing message \"%s\"",
                 list.GetKindName(true).c_str(), list.GetName().c_str(),
                 message.GetSubject().c_str());
        if (progress_)
            progress_->OnApplyingList(uid);
        const ApplyDaemon::ApplyResult result = filter_.Apply(message, list);
        if (result.Handled)
            verdict.flags |= Message::Recognised;
        if (result.DeleteFromServer)
            verdict.flags |= Message::RemoveFromServer;
        verdict.looping = result.LoopDetected;
    } catch (...) {
        HandleEngineException("Unexpected error processing message (" + uid + ")");
    }
    return verdict;
}

int StoredMessageProcessor::FindNextListOfAccount(std::int64_t accountId, int start) const
{
    std::lock_guard lock(lists_.GetMutex());
    const int count = lists_.GetCount();
    for (int index = std::max(start, 0); index < count; ++index) {
        const DataLayer::CMailingList list = lists_.GetAt(index);
        if (!list.IsDeleted() && list.GetIncomingAccountId() == accountId)
            return index;
    }
    return -1;
}

void StoredMessageProcessor::ForwardUnhandledMessage(const Account& account,
                                                     const Verdict& verdict,
                                                     const std::string& text)
{
    if ((account.GetMode() & Account::ForwardUnrecognised) == 0 ||
        (verdict.flags & Message::Recognised) != 0)
        return;
    if (TrimWhiteSpace(account.GetForwardAddressList()).empty())
        return;
    if (verdict.looping) {
        WriteLog(LogLevel::Info,
                 "The message is not forwarded to the forward addresses of incoming mail account "
                 "\"%s\": it came back in a loop.\n",
                 account.GetDisplayName().c_str());
        return;
    }
    RedirectToForwardAddresses(text, account, GetFirstListOutAccountIds(lists_), messenger_);
}

void StoredMessageProcessor::ThrowIfAborted()
{
    if (!IsAborted())
        return;
    cancelled_ = true;
    ThrowZqkException("User cancel");
}

void StoredMessageProcessor::KeepFailure(const std::string& what)
{
    WriteLog(LogLevel::Error, "%s: %s", what.c_str(), CurrentExceptionText().c_str());
    if (!firstFailure_)
        firstFailure_ = std::current_exception();
}

/*
 * Carries the parts of an account that need only the store: saving, deleting, visiting and
 * inserting messages under the account's id. A received message passes through
 * StoreReceivedMessage, which wraps StoreMessage and the caller's read mark in one transaction, so
 * that neither is kept without the other.
 */
#include "receivedaemon/AccountImpl.h"

#include "receivedaemon/AccountMapper.h"
#include "receivedaemon/PrivateHeaderFilter.h"
#include "receivedaemon/SimpleTimeText.h"

#include "sqlite3x/SqliteDatabase.h"
#include "utility/time/Clock.h"
#include "utility/log/Log.h"
#include "utility/text/TrimText.h"

namespace ReceiveDaemon::Implementation {

AccountImpl::AccountImpl(AccountMapper& store) : store_(store) {}

std::string AccountImpl::GetDisplayName() const
{
    if (TrimWhiteSpace(displayName_).empty())
        return GetEmailAddress();
    return displayName_;
}

void AccountImpl::Save()
{
    Validate();
    store_.SaveAccount(*this);
}

void AccountImpl::Delete()
{
    store_.DeleteAccount(id_);
}

void AccountImpl::ForEachMessage(const MessageFunction& function)
{
    store_.GetInboxMessageMapper().ForEachMessage(id_, function);
}

void AccountImpl::ForEachMessageToForward(const ForwardFunction& function)
{
    if ((mode_ & ForwardUnrecognised) == 0)
        return;
    ForEachMessage([&](Message& message) {
        // Trimming changes the member itself, and happens only once a message is visited. A blank
        // list becomes empty here, so nothing is forwarded.
        forwardAddressList_ = std::string(TrimWhiteSpace(forwardAddressList_));
        if (message.HasFlags(Message::Recognised) || forwardAddressList_.empty())
            return;
        function(message, forwardAddressList_);
    });
}

void AccountImpl::StoreMessage(Message& message)
{
    boost::posix_time::ptime now = Clock::Instance().Now();
    // The missing UID is filled in before the header filter runs, because the warning below names
    // it and the row is inserted with it.
    if (message.GetUid().empty())
        message.SetUid(FormatSimpleTime(now));
    if (message.GetReceivedAt().is_not_a_date_time())
        message.SetReceivedAt(now);
    FilteredMessage filtered = RemovePrivateHeaders(message.GetMime());
    if (filtered.removedFields > 0) {
        WriteLog(LogLevel::Warning,
                 "Removed %zu private header field(s) (X-Zqk-..., X-Wq-...) from the message "
                 "with UID %s received on account %s.",
                 filtered.removedFields, message.GetUid().c_str(), GetDisplayName().c_str());
        message.SetMime(std::move(filtered.text));
    }
    store_.GetInboxMessageMapper().InsertMessage(id_, message);
}

void AccountImpl::StoreReceivedMessage(Message& message, const std::function<void()>& markRead)
{
    std::int64_t unsavedId = message.GetId();
    try {
        // The transaction lives inside the try block, so an exception from the insert, the mark or
        // the commit has already rolled it back when the handler runs. Only the id and the
        // modified flag are reset there; a UID, time or filtered text set by StoreMessage stays on
        // the message.
        SqliteDatabase::ScopedTransaction work(store_.GetDatabase());
        StoreMessage(message);
        markRead();
        work.Commit();
    } catch (...) {
        // The row went with the rollback; the message must not claim it.
        message.SetId(unsavedId);
        message.SetModified(true);
        throw;
    }
}

std::unique_ptr<Message> AccountImpl::FindMessageByUid(const std::string& uid)
{
    return store_.GetInboxMessageMapper().FindMessageByUid(id_, uid);
}

UidMapper& AccountImpl::GetUidMapper() const
{
    return store_.GetUidMapper();
}

// Built anew on each call, so it carries the id the account has now, which Save may have just
// assigned. The mapper still belongs to the store.
AccountUids AccountImpl::GetAccountUids() const
{
    return AccountUids{id_, &store_.GetUidMapper()};
}

} // namespace ReceiveDaemon::Implementation

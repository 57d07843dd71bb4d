#include "applydaemon/UnsubscribeCommand.h"

#include "applydaemon/ListActionLog.h"

#include "sqlite3x/SqliteDatabase.h"
#include "utility/log/Log.h"

namespace ApplyDaemon {

namespace {

constexpr const char* kUnsubscribeSource = "Unsubscribe";

} // namespace

UnsubscribeCommand::UnsubscribeCommand(const EmailAddress& address,
                                       const DataLayer::CMailingList& target,
                                       UnsubscribeNotification& unsubscribed)
    : FilterCommandImp(target), unsubscribed_(unsubscribed), address_(address.GetAddress())
{
}

std::string UnsubscribeCommand::GetRemovedMemberName() const
{
    return removedMembers_.empty() ? std::string() : removedMembers_.front()->GetFullName();
}

bool UnsubscribeCommand::ExecuteStep(DataLayer::CMailingList& list)
{
    WriteLog(LogLevel::Debug, "Unsubscribe %s", address_.c_str());
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    // The members go in one transaction, then the action-log record is written: a kill -9
    // between the two leaves every row of the mailbox removed without the record. Only rows whose
    // own address is of the mailbox when they go are removed.
    removedMembers_ = members.DeleteChosen(members.LoadMailbox(address_), {});
    if (removedMembers_.empty()) {
        WriteLog(LogLevel::Debug, "Not on this mailing list: %s", list.GetName().c_str());
        return true;
    }
    for (const auto& removed : removedMembers_)
        unsubscribed_(removed->GetEmail(), list);
    actionLogIndex_ =
        AppendActionRecord(list, address_, kUnsubscribeSource, DataLayer::CAction::typeUnsubscribe);
    return true;
}

void UnsubscribeCommand::UndoStep(DataLayer::CMailingList& list)
{
    WriteLog(LogLevel::Debug, "Undo unsubscribe %s", address_.c_str());
    if (removedMembers_.empty())
        return;
    // Under their former ids, so that jobs and reports that name an id find the member again; a
    // member that took an id meanwhile stays. All in one transaction.
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    {
        SqliteDatabase::ScopedTransaction transaction(members.GetMapper().GetDatabase());
        for (const auto& removed : removedMembers_)
            members.InsertWithId(*removed);
        transaction.Commit();
    }
    RemoveActionRecord(list, actionLogIndex_, address_, kUnsubscribeSource);
    actionLogIndex_ = -1;
}

} // namespace ApplyDaemon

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
    removedMembers_.clear();
    std::vector<std::int32_t> ids;
    for (std::int32_t id : members.FindIdsByEmail(address_)) {
        if (auto member = members.Load(id)) {
            ids.push_back(id);
            removedMembers_.push_back(std::move(member));
        }
    }
    if (removedMembers_.empty()) {
        WriteLog(LogLevel::Debug, "Not on this mailing list: %s", list.GetName().c_str());
        return true;
    }
    // The members go in one transaction, then the action-log record is written: a kill -9
    // between the two leaves every row of the mailbox removed without the record.
    members.DeleteMany(ids, {});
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

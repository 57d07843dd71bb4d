#include "applydaemon/UnsubscribeCommand.h"

#include "applydaemon/ListActionLog.h"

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
    return removedMember_ ? removedMember_->GetFullName() : std::string();
}

bool UnsubscribeCommand::ExecuteStep(DataLayer::CMailingList& list)
{
    WriteLog(LogLevel::Debug, "Unsubscribe %s", address_.c_str());
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    removedMember_ = members.LoadByEmail(address_);
    if (!removedMember_) {
        WriteLog(LogLevel::Debug, "Not on this mailing list: %s", list.GetName().c_str());
        return true;
    }
    // The member is deleted first, then the action-log record is written: a kill -9 between the
    // two leaves the member removed without the record.
    members.Delete(removedMember_->GetId());
    unsubscribed_(removedMember_->GetEmail(), list);
    actionLogIndex_ =
        AppendActionRecord(list, address_, kUnsubscribeSource, DataLayer::CAction::typeUnsubscribe);
    return true;
}

void UnsubscribeCommand::UndoStep(DataLayer::CMailingList& list)
{
    WriteLog(LogLevel::Debug, "Undo unsubscribe %s", address_.c_str());
    if (!removedMember_)
        return;
    // Under its former id, so that jobs and reports that name the id find the member again; a
    // member that took the id meanwhile stays.
    list.GetMembers().InsertWithId(*removedMember_);
    RemoveActionRecord(list, actionLogIndex_, address_, kUnsubscribeSource);
    actionLogIndex_ = -1;
}

} // namespace ApplyDaemon

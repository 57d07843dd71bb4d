#include "applydaemon/SubscribeCommand.h"

#include "applydaemon/CommandAddress.h"
#include "applydaemon/ListActionLog.h"
#include "applydaemon/ParseFieldRule.h"

#include "datalayer/MergeVariableArchive.h"
#include "datalayer/MergeVariables.h"
#include "engine/DataFieldValues.h"
#include "memberdaemon/MemberRecord.h"
#include "utility/log/Log.h"
#include "utility/time/Clock.h"

namespace ApplyDaemon {

namespace {

constexpr const char* kSubscribeSource = "Subscribe";

} // namespace

SubscribeCommand::SubscribeCommand(const EmailAddress& address, const std::string& fullName,
                                   const std::string& optInHeaders,
                                   const std::string& savedVariables,
                                   const DataLayer::CMailingList& target)
    : FilterCommandImp(target), address_(address), fullName_(fullName), optInHeaders_(optInHeaders),
      savedVariables_(savedVariables)
{
}

bool SubscribeCommand::ExecuteStep(DataLayer::CMailingList& list)
{
    if (!IsOneValidAddress(address_.Format())) {
        WriteLog(LogLevel::Warning, "Cannot subscribe \"%s\": not one valid e-mail address.\n",
                 CleanFieldValue(address_.Format()).c_str());
        return false;
    }
    LoadVariables(savedVariables_);
    if (list.GetMembers().ContainsEmail(address_.GetAddress()))
        return true;
    // The member is stored first, then its action-log record: a kill -9 between the two leaves
    // the member without the record. Where the caller holds a transaction of the members (the
    // processing of a received message does, until its mail is stored), the member commits with
    // it, after the record: a kill -9 before that leaves the record alone, and the message, run
    // again, adds the member and a second record.
    AddMember(list);
    LogSubscribeAction(list);
    return true;
}

void SubscribeCommand::AddMember(DataLayer::CMailingList& list)
{
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    MemberDaemon::MemberRecord member;
    member.SetEmail(address_.GetAddress());
    member.SetFullName(CleanFieldValue(fullName_));
    // Values of the received message become member fields: one line each.
    for (const std::string& name : members.GetCustomFieldNames()) {
        std::string value = GetVariable(name);
        if (!value.empty())
            member.SetCustomField(name, CleanFieldValue(value));
    }
    member.SetOptInHeaders(optInHeaders_);
    member.SetSubscribedAt(Clock::Instance().Now());
    SetSubscriptionVariables(member);
    members.Insert(member);
    added_ = true;
    addedMemberId_ = member.GetId();
}

void SubscribeCommand::LogSubscribeAction(DataLayer::CMailingList& list)
{
    actionLogIndex_ = AppendActionRecord(list, address_.GetAddress(), kSubscribeSource,
                                         DataLayer::CAction::typeSubscribe);
}

void SubscribeCommand::UndoStep(DataLayer::CMailingList& list)
{
    if (!added_)
        return;
    // Only the member this command added: one that someone else added under the same address
    // since stays.
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    auto member = members.Load(addedMemberId_);
    if (member && member->GetOwnerId() == list.GetGuid())
        members.Delete(addedMemberId_);
    RemoveActionRecord(list, actionLogIndex_, address_.GetAddress(), kSubscribeSource);
    added_ = false;
    actionLogIndex_ = -1;
}

} // namespace ApplyDaemon

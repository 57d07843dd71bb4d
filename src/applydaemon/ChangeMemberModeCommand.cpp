#include "applydaemon/ChangeMemberModeCommand.h"

#include "memberdaemon/MemberRecord.h"

namespace ApplyDaemon {

ChangeMemberModeCommand::ChangeMemberModeCommand(const EmailAddress& address, int memberMode,
                                                 const DataLayer::CMailingList& target)
    : FilterCommandImp(target), address_(address), memberMode_(memberMode)
{
}

bool ChangeMemberModeCommand::MakesActive() const
{
    MemberDaemon::MemberRecord member;
    MemberDaemon::SetMemberInactive(memberMode_ != 0, member);
    return member.IsActive();
}

bool ChangeMemberModeCommand::IsSameAs(const FilterCommand& later) const
{
    auto* other = dynamic_cast<const ChangeMemberModeCommand*>(&later);
    return other && other->address_.GetAddress() == address_.GetAddress();
}

bool ChangeMemberModeCommand::ExecuteStep(DataLayer::CMailingList& list)
{
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    previousStates_.clear();
    for (std::int32_t id : members.FindIdsByEmail(address_.GetAddress())) {
        auto member = members.Load(id);
        if (!member)
            continue;
        previousStates_.emplace_back(id, MemberDaemon::IsMemberInactive(*member));
        MemberDaemon::SetMemberInactive(memberMode_ != 0, *member);
        members.Update(*member);
    }
    return true;
}

void ChangeMemberModeCommand::UndoStep(DataLayer::CMailingList& list)
{
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    for (const auto& [id, wasInactive] : previousStates_) {
        auto member = members.Load(id);
        if (!member)
            continue;
        MemberDaemon::SetMemberInactive(wasInactive, *member);
        members.Update(*member);
    }
    previousStates_.clear();
}

} // namespace ApplyDaemon

#include "applydaemon/ChangeMemberModeCommand.h"

#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include <utility>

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

// Every member of the address is written in one transaction: a kill -9 leaves all of them
// changed or none.
bool ChangeMemberModeCommand::ExecuteStep(DataLayer::CMailingList& list)
{
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    std::vector<std::pair<std::int32_t, bool>> previousStates;
    std::vector<MemberDaemon::MemberRecordPointer> changed;
    for (std::int32_t id : members.FindIdsByEmail(address_.GetAddress())) {
        auto member = members.Load(id);
        if (!member)
            continue;
        previousStates.emplace_back(id, MemberDaemon::IsMemberInactive(*member));
        MemberDaemon::SetMemberInactive(memberMode_ != 0, *member);
        changed.push_back(std::move(member));
    }
    members.UpdateMany(changed, {});
    previousStates_ = std::move(previousStates);
    return true;
}

void ChangeMemberModeCommand::UndoStep(DataLayer::CMailingList& list)
{
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    std::vector<MemberDaemon::MemberRecordPointer> restored;
    for (const auto& [id, wasInactive] : previousStates_) {
        auto member = members.Load(id);
        if (!member)
            continue; // removed since
        MemberDaemon::SetMemberInactive(wasInactive, *member);
        restored.push_back(std::move(member));
    }
    members.UpdateMany(restored, {});
    previousStates_.clear();
}

} // namespace ApplyDaemon

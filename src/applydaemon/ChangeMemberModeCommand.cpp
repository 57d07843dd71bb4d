/*
 * Switches all members of one address to active or inactive, and can put each back as it was.
 * ExecuteStep notes every member's id and former state before changing it, and UndoStep reads
 * those notes, so it has something to restore only after a successful ExecuteStep.
 */
#include "applydaemon/ChangeMemberModeCommand.h"

#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/SqliteMemberMapper.h"
#include "utility/address/AddressIdentity.h"

#include <utility>

namespace ApplyDaemon {

ChangeMemberModeCommand::ChangeMemberModeCommand(const EmailAddress& address, int memberMode,
                                                 const DataLayer::CMailingList& target)
    : FilterCommandImp(target), address_(address), memberMode_(memberMode)
{
}

bool ChangeMemberModeCommand::MakesActive() const
{
    // Runs the mode through the setter ExecuteStep uses, on a scratch record, so both agree on
    // what a mode means: nonzero is inactive.
    MemberDaemon::MemberRecord member;
    MemberDaemon::SetMemberInactive(memberMode_ != 0, member);
    return member.IsActive();
}

// The mode is not compared: a later command for the same address counts as the same even if it
// sets the opposite state.
bool ChangeMemberModeCommand::IsSameAs(const FilterCommand& later) const
{
    auto* other = dynamic_cast<const ChangeMemberModeCommand*>(&later);
    return other && other->address_.GetAddress() == address_.GetAddress();
}

// Every member of the address is written in one transaction: a kill -9 leaves all of them
// changed or none. Each row is written only where its own address is of the mailbox then.
bool ChangeMemberModeCommand::ExecuteStep(DataLayer::CMailingList& list)
{
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    std::vector<std::pair<std::int32_t, bool>> previousStates;
    std::vector<MemberDaemon::MemberRecordPointer> changed =
        members.LoadMailbox(address_.GetAddress());
    for (const MemberDaemon::MemberRecordPointer& member : changed) {
        previousStates.emplace_back(member->GetId(), MemberDaemon::IsMemberInactive(*member));
        MemberDaemon::SetMemberInactive(memberMode_ != 0, *member);
    }
    members.UpdateMany(changed, {});
    // Taken over only after the update succeeded; if it throws, the earlier notes stay.
    previousStates_ = std::move(previousStates);
    return true;
}

void ChangeMemberModeCommand::UndoStep(DataLayer::CMailingList& list)
{
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    std::vector<MemberDaemon::MemberRecordPointer> restored;
    const std::string identity = AddressIdentity(address_.GetAddress());
    // Former states can differ: with member 3 active and 7 inactive, mode 1 makes both inactive,
    // and undo reactivates only 3.
    for (const auto& [id, wasInactive] : previousStates_) {
        MemberDaemon::MemberRecordPointer member = members.Load(id);
        if (!member)
            continue; // removed since
        // Loaded by id and not by mailbox, so the record is told which mailbox it is meant for
        // before it is written.
        member->SetChosenFor(identity);
        MemberDaemon::SetMemberInactive(wasInactive, *member);
        restored.push_back(std::move(member));
    }
    members.UpdateMany(restored, {});
    // Cleared last, so a failed update keeps the notes for another undo.
    previousStates_.clear();
}

} // namespace ApplyDaemon

// Removes the members of an address's mailbox from a list (an older members file may hold one
// mailbox under several spellings, each its own row: all of them go), writes one "Unsubscribe"
// record into the list's action log and raises the unsubscribe event for each removed member.
// Undo puts the removed members back under their former ids with all their fields, and removes
// the action-log record. An address that is not a member is no error: nothing changes.
#pragma once

#include "applydaemon/FilterCommandImp.h"
#include "engine/UnsubscribeNotification.h"

#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/SqliteMemberMapper.h"
#include "utility/address/EmailAddress.h"

#include <memory>
#include <string>
#include <vector>

namespace ApplyDaemon {

class UnsubscribeCommand : public FilterCommandImp<UnsubscribeCommand> {
public:
    // The event must outlive the command.
    UnsubscribeCommand(const EmailAddress& address, const DataLayer::CMailingList& target,
                       UnsubscribeNotification& unsubscribed);

    // The bare address.
    const std::string& GetAddress() const { return address_; }
    // The full name of the first removed member (the lowest id); "" when none was removed.
    std::string GetRemovedMemberName() const;

    // The steps on the target list, run under the lists' lock.
    bool ExecuteStep(DataLayer::CMailingList& list);
    void UndoStep(DataLayer::CMailingList& list);

private:
    std::vector<MemberDaemon::MemberRecordPointer> removedMembers_; // ascending ids
    UnsubscribeNotification& unsubscribed_;
    std::string address_;
    int actionLogIndex_ = -1;
};

} // namespace ApplyDaemon

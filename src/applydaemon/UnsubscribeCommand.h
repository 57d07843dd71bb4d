// Removes the member with an address from a list, writes an "Unsubscribe" record into the list's
// action log and raises the unsubscribe event. Undo puts the removed member back under its
// former id with all its fields, and removes the action-log record. An address that is not a
// member is no error: nothing changes.
#pragma once

#include "applydaemon/FilterCommandImp.h"
#include "engine/UnsubscribeNotification.h"

#include "memberdaemon/MemberRecord.h"
#include "utility/address/EmailAddress.h"

#include <memory>
#include <string>

namespace ApplyDaemon {

class UnsubscribeCommand : public FilterCommandImp<UnsubscribeCommand> {
public:
    // The event must outlive the command.
    UnsubscribeCommand(const EmailAddress& address, const DataLayer::CMailingList& target,
                       UnsubscribeNotification& unsubscribed);

    // The bare address.
    const std::string& GetAddress() const { return address_; }
    // The removed member's full name; "" when none was removed.
    std::string GetRemovedMemberName() const;

    // The steps on the target list, run under the lists' lock.
    bool ExecuteStep(DataLayer::CMailingList& list);
    void UndoStep(DataLayer::CMailingList& list);

private:
    std::unique_ptr<MemberDaemon::MemberRecord> removedMember_;
    UnsubscribeNotification& unsubscribed_;
    std::string address_;
    int actionLogIndex_ = -1;
};

} // namespace ApplyDaemon

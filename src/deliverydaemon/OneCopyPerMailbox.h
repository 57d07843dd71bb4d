// Passes each mailbox of one list on once while its members are walked for a message to all of
// them (a broadcast, a rule's message or forward to the list). An older members file may hold one
// mailbox under several spellings, each its own row; the first of its rows that the walk meets
// gets the copy and personalises it, and each later one is passed over with a log line that
// names it. One read of the list's index of identities when made; nothing per member beyond a
// lookup in memory, none at all for a list without such rows.
#pragma once

#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/MemberRecordCollection.h"
#include "memberdaemon/RepeatedMailboxes.h"

#include <string>

namespace DeliveryDaemon {

class OneCopyPerMailbox {
public:
    OneCopyPerMailbox(MemberDaemon::MemberRecordCollection& members, std::string listName);

    // True for the first member of its mailbox in this walk; false, logged, for a later one.
    bool Passes(const MemberDaemon::MemberRecord& member);

private:
    MemberDaemon::RepeatedMailboxes mailboxes_;
    std::string listName_;
};

} // namespace DeliveryDaemon

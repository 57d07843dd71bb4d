// What the follow-up run asks of a list's follow-ups: whether there are any, which members are
// worth loading at all, whether a loaded member is due (in which case it is handed to the sender
// and its follow-up state moved on), and how far along a member is.
#pragma once

#include "fupdaemon/FupSender.h"
#include "memberdaemon/MemberRecord.h"

#include <optional>
#include <string>

namespace FupDaemon {

class FupDispatcher {
public:
    virtual ~FupDispatcher() = default;

    virtual bool IsEmpty() const = 0;
    // The cheap pre-filter over two columns of the members table.
    virtual bool CanFollowUp(bool stopped, const std::string& currentFollowUpKey) const = 0;
    // True when the member's next follow-up was due and went to the sender; `followUpName` then
    // holds its display name and the member its new state (to be written by the caller). False
    // when nothing went to the sender; when the follow-up was due but the sender could not take
    // the member (a blocked or empty address), `followUpName` holds its name and the member keeps
    // its state, due again at the next run. A sender failure propagates, the member already
    // changed in memory.
    virtual bool Dispatch(MemberDaemon::MemberRecord& member, FupSender& sender,
                          std::string& followUpName) = 0;
    // Where the member stands in the sequence, to compare the rows that hold one mailbox: the
    // index of the follow-up after which its next one comes (-1 before the first), or none when
    // it has left the sequence (its current follow-up no longer exists).
    virtual std::optional<int> GetPlace(const MemberDaemon::MemberRecord& member) const = 0;
};

} // namespace FupDaemon

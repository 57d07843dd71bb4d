/*
 * Picks a mailbox's row in one pass that tracks two maxima: the furthest place of any row in the
 * sequence and the furthest place of a row able to receive.
 */
#include "fupdaemon/MailboxCarrier.h"

#include "fupdaemon/FollowUpStatus.h"

namespace FupDaemon {

MailboxCarrier ChooseMailboxCarrier(const std::vector<MemberDaemon::MemberRecordPointer>& rows,
                                    const FupDispatcher& dispatcher)
{
    const MemberDaemon::MemberRecord* furthest = nullptr;
    const MemberDaemon::MemberRecord* carrier = nullptr;
    int furthestPlace = 0;
    int carrierPlace = 0;
    for (const MemberDaemon::MemberRecordPointer& row : rows) {
        const std::optional<int> place = dispatcher.GetPlace(*row);
        if (!place)
            continue; // out of the sequence: neither a carrier nor a measure of what was got
        // A queued row ends the search at once, whatever the places of the other rows.
        if (row->GetCurrentFollowUpStatus() == static_cast<std::int32_t>(FollowUpStatus::Queued))
            return {row->GetId(), std::nullopt};
        // The strict comparison keeps the first of equal rows, so the lowest id wins. Receivable
        // rows 3 and 7 at place 2 and stopped row 5 at place 4 give id 3, ahead 5.
        if (!furthest || *place > furthestPlace) {
            furthest = row.get();
            furthestPlace = *place;
        }
        if (row->IsActive() && !row->IsFollowUpStopped() && (!carrier || *place > carrierPlace)) {
            carrier = row.get();
            carrierPlace = *place;
        }
    }
    if (!carrier)
        return {};
    if (carrierPlace == furthestPlace)
        return {carrier->GetId(), std::nullopt};
    return {carrier->GetId(), furthest->GetId()};
}

} // namespace FupDaemon

// Which row carries the follow-ups of a mailbox that one list holds in several rows (spellings an
// older members file kept), each row with a follow-up state of its own. The mailbox gets each
// follow-up once and in order, through one row that can receive them (active, not stopped, still
// in the sequence): the one furthest along, the lowest id among equals. A row that cannot
// receive never carries them, but what it got counts: when it stands further along than the
// carrier, the carrier goes on from its position. While one row waits for a send result, the
// mailbox waits with it, as the next follow-up counts from that result.
#pragma once

#include "fupdaemon/FupDispatcher.h"

#include "memberdaemon/MemberRecord.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace FupDaemon {

struct MailboxCarrier {
    std::optional<std::int32_t> id; // none when no row can receive
    // Set when the carrier is behind a row that cannot receive: the carrier goes on from that
    // row's position (FollowUpPosition).
    std::optional<std::int32_t> ahead;
};

// The rows of one mailbox, in ascending id order.
MailboxCarrier ChooseMailboxCarrier(const std::vector<MemberDaemon::MemberRecordPointer>& rows,
                                    const FupDispatcher& dispatcher);

} // namespace FupDaemon

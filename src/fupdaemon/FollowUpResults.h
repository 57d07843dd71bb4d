// What a send result does to the member it went to: the engine's send-result bookkeeping calls
// these with the key of the follow-up that was sent or failed, then writes the record. A result
// for a follow-up that is no longer the member's current one (the member was repositioned or
// restarted meanwhile) leaves the member's position alone.
#pragma once

#include "memberdaemon/MemberRecord.h"

#include <string>

namespace FupDaemon {

// The current follow-up becomes Sent at this moment; the last sent key and time are recorded in
// every case.
void OnFollowUpSent(const std::string& followUpKey, MemberDaemon::MemberRecord& member);
// The current follow-up becomes Failed; its time keeps the moment it was queued, from which the
// next follow-up is counted. The failed one is not retried.
void OnFollowUpFailed(const std::string& followUpKey, MemberDaemon::MemberRecord& member);

} // namespace FupDaemon

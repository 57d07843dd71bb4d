// Turning a subscriber record of the older list format into a member record, when older data is
// imported or upgraded.
#pragma once

#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/OlderSubscriberRecord.h"

#include <memory>

namespace MemberDaemon {

// A new member record with every field of the older record, read under the record's table lock,
// and not marked modified; the id and owner id are left for the caller to set. Null when the
// record cannot be converted (unreadable custom fields, a time that has no calendar form); the
// failure is logged, nothing is thrown, and the table lock is released in every case.
std::unique_ptr<MemberRecord> CreateMemberRecordFromOldMember(const IOlderSubscriberRecord& older);

} // namespace MemberDaemon

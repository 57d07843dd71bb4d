// The ids a member can have here: 0 to 2,147,483,647. The editors, the Subscribers page, job
// recipients and the action log hold a member's id in 32 bits, and negative values stand for no
// member or for one not stored yet. Another program may store a row under any 64-bit id: such a
// row is given a free id in that range when the file is opened (nothing else of it changes), and
// a read that meets one before then fails with an error that says so, instead of taking it for
// another member.
#pragma once

#include "sqlite3x/Sqlite3Connection.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace MemberDaemon {

inline constexpr std::int64_t kGreatestMemberId = std::numeric_limits<std::int32_t>::max();

// The stored id as the program holds it; std::runtime_error for an id out of that range.
std::int32_t HeldMemberId(std::int64_t storedId);

// Whether a row of table "members" has an id out of the range, or the table's id sequence has
// gone past it (new rows would get such ids): a few seeks, no row read.
bool HasUnheldMemberIds(sqlite3x::sqlite3_connection& connection);

// A row stored under an id out of the range, and the id it was given: -1 when no free id was
// left, and the row stays as it is.
struct UnheldMemberId {
    std::int64_t storedId = 0;
    std::int64_t givenId = -1;
    std::string email;
};
// Inside the caller's transaction: gives each row out of the range the next id after the
// greatest held one and the id sequence (so that no id of a deleted member comes back), in the
// order of the stored ids, and brings the sequence back into the range.
std::vector<UnheldMemberId> GiveHeldMemberIds(sqlite3x::sqlite3_connection& connection);

} // namespace MemberDaemon

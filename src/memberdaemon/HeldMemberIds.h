// The ids a member can have here: 0 to 2,147,483,647. The editors, the Subscribers page, job
// recipients and the action log hold a member's id in 32 bits, and negative values stand for no
// member or for one not stored yet. Another program may store a row under any 64-bit id: such a
// row is given a free id in that range when the file or its list is opened (nothing else of it
// changes), or by the first read of the store that meets one while the program runs; a read that
// cannot write the file then fails with an error that says so, instead of taking it for another
// member.
#pragma once

#include "sqlite3x/Sqlite3Connection.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace MemberDaemon {

inline constexpr std::int64_t kGreatestMemberId = std::numeric_limits<std::int32_t>::max();

// A stored id out of the range, met by a read.
class UnheldMemberIdError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stored id as the program holds it; UnheldMemberIdError for an id out of that range.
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
// Inside the caller's transaction: gives each row out of the range a free id, in the order of
// the stored ids. The ids after the greatest held one and the id sequence come first (so that no
// id of a deleted member comes back while others are free); once they run out, free ids anywhere
// in the range. Brings the sequence back into the range.
std::vector<UnheldMemberId> GiveHeldMemberIds(sqlite3x::sqlite3_connection& connection);

// Inside the caller's transaction: moves the rows stored past the range (the id sequence had
// given the greatest held id) to free ids, the lowest at `from` or above first, then those below
// it, and brings the sequence back to the greatest held id. `from` below 0 stands for the id after
// the greatest held one; it becomes the id after the last one given, so that a writer that calls
// again goes on from there. A row that found no free id stays where it is, with the given id -1.
std::vector<UnheldMemberId> MoveNewRowsToFreeIds(sqlite3x::sqlite3_connection& connection,
                                                 std::int64_t& from);
// The std::runtime_error of a new row for which no id of the range is free.
[[noreturn]] void ThrowNoFreeMemberId();

} // namespace MemberDaemon

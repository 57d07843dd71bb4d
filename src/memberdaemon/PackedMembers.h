// Member records packed one after another into large blocks of memory: a record object with its
// nineteen fields and its map of custom fields takes about 700 bytes, its packed values about
// 180. A unit of work keeps the new members that nobody else holds this way, so that an import
// of a million members fits in a few hundred megabytes.
//
// Records are only added and read back; the space of a record given up stays until Clear.
#pragma once

#include "memberdaemon/MemberRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MemberDaemon {

class PackedMembers {
public:
    using Position = std::uint64_t;

    // Packs every field of the record but its id. An owner id equal to `usualOwnerId` takes no
    // space.
    Position Add(const MemberRecord& record, const std::string& usualOwnerId);
    // A new record with the packed fields (id 0), its modified flag as it was packed.
    std::unique_ptr<MemberRecord> Unpack(Position position, const std::string& usualOwnerId) const;
    // The packed e-mail address alone.
    std::string Email(Position position) const;
    void Clear();

private:
    const char* At(Position position) const;

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t lastBlockSize_ = 0;
    std::size_t lastBlockUsed_ = 0;
};

} // namespace MemberDaemon

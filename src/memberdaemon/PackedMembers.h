// Member records packed one after another, each after its length: a record object with its
// nineteen fields and its map of custom fields takes about 700 bytes, its packed values about
// 100. A unit of work keeps the new members that nobody else holds this way. Past the first
// megabyte the packed records go to a temporary file (SpillBytes), so an import of a million
// members keeps only its ids and index in memory.
//
// Records are only added and read back; the space of a record given up stays until Clear.
#pragma once

#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/MemberValues.h"
#include "utility/files/SpillBytes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MemberDaemon {

class PackedMembers {
public:
    // Four bytes a record in the unit of work's slots; the two highest values are its marks.
    using Position = std::uint32_t;
    static constexpr std::uint64_t kMaxBytes = std::uint64_t{UINT32_MAX} - 1;

    // Packs every field of the record but its id. An owner id equal to `usualOwnerId` takes no
    // space. Past kMaxBytes of packed records (some forty million members) std::length_error,
    // and nothing is added.
    Position Add(const MemberRecord& record, const std::string& usualOwnerId);
    Position Add(const MemberValues& values, std::string_view usualOwnerId);
    // The packed values as views into the store, valid until its next read or Add.
    void Read(Position position, std::string_view usualOwnerId, MemberValues& values) const;
    // A new record with the packed fields (id 0), its modified flag as it was packed.
    std::unique_ptr<MemberRecord> Unpack(Position position, const std::string& usualOwnerId) const;
    // The packed e-mail address alone.
    std::string Email(Position position) const;
    void Clear();

private:
    // The packed bytes of the record at the position (valid until the next read).
    std::string_view At(Position position) const;

    SpillBytes bytes_;
    std::string scratch_;         // one record's bytes while it is packed
    MemberValues recordValues_;   // a record's views while it is packed
    mutable MemberValues unpacked_; // a record's views while it is unpacked
};

} // namespace MemberDaemon

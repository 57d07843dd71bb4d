// The ids of pending members by a hash of their address: an open-addressing table of 8 bytes a
// slot, where a hash map of nodes takes about 40 bytes an entry. Only 32 bits of the hash are
// kept, so a lookup may also visit ids of other addresses; the caller compares the addresses.
// Several ids may share a hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace MemberDaemon {

class AddressIdIndex {
public:
    // Ids are never 0 or INT32_MIN (the marks of empty and removed slots).
    void Add(std::uint64_t hash, std::int32_t id);
    void Remove(std::uint64_t hash, std::int32_t id);
    // Calls `visit` with each id added under a hash that may be this one.
    template <typename Visit> void ForEach(std::uint64_t hash, Visit visit) const
    {
        if (slots_.empty())
            return;
        const std::uint32_t tag = Tag(hash);
        for (std::size_t at = Home(tag);; at = (at + 1) & Mask()) {
            const Slot& slot = slots_[at];
            if (slot.id == kEmpty)
                return;
            if (slot.id != kRemoved && slot.tag == tag)
                visit(slot.id);
        }
    }
    void Clear();

private:
    struct Slot {
        std::uint32_t tag = 0;
        std::int32_t id = kEmpty;
    };
    static constexpr std::int32_t kEmpty = 0;
    static constexpr std::int32_t kRemoved = INT32_MIN;

    static std::uint32_t Tag(std::uint64_t hash)
    {
        return static_cast<std::uint32_t>(hash ^ (hash >> 32));
    }
    std::size_t Home(std::uint32_t tag) const
    {
        return static_cast<std::size_t>(tag * 2654435769u) & Mask();
    }
    std::size_t Mask() const { return slots_.size() - 1; }
    void Place(std::uint32_t tag, std::int32_t id);
    void Grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0; // live and removed slots
};

} // namespace MemberDaemon

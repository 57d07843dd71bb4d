#include "memberdaemon/AddressIdIndex.h"

#include <utility>

namespace MemberDaemon {

void AddressIdIndex::Add(std::uint64_t hash, std::int32_t id)
{
    if ((used_ + 1) * 10 > slots_.size() * 7)
        Grow();
    Place(Tag(hash), id);
    ++used_;
}

void AddressIdIndex::Place(std::uint32_t tag, std::int32_t id)
{
    std::size_t at = Home(tag);
    while (slots_[at].id != kEmpty)
        at = (at + 1) & Mask();
    slots_[at] = {tag, id};
}

// Removed slots stay marked until the next growth, so the probe runs past them stay whole.
void AddressIdIndex::Remove(std::uint64_t hash, std::int32_t id)
{
    if (slots_.empty())
        return;
    const std::uint32_t tag = Tag(hash);
    for (std::size_t at = Home(tag); slots_[at].id != kEmpty; at = (at + 1) & Mask()) {
        if (slots_[at].id == id && slots_[at].tag == tag) {
            slots_[at].id = kRemoved;
            return;
        }
    }
}

// Doubles the table, or rebuilds it at its size when removed slots make up much of it.
void AddressIdIndex::Grow()
{
    std::vector<Slot> old = std::move(slots_);
    std::size_t live = 0;
    for (const Slot& slot : old)
        live += slot.id != kEmpty && slot.id != kRemoved;
    std::size_t size = 16;
    while ((live + 1) * 10 > size * 5)
        size *= 2;
    slots_.assign(size, Slot{});
    for (const Slot& slot : old)
        if (slot.id != kEmpty && slot.id != kRemoved)
            Place(slot.tag, slot.id);
    used_ = live;
}

void AddressIdIndex::Clear()
{
    slots_.clear();
    slots_.shrink_to_fit();
    used_ = 0;
}

} // namespace MemberDaemon

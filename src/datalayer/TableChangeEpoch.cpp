/*
 * Keeps the counts by which open tables judge whether what they read still holds: two process-wide
 * atomics, both moved by a store hold that follows another process's, and a locked registry that
 * gives all open tables of one file the same write count.
 */
#include "datalayer/TableChangeEpoch.h"

#include <atomic>
#include <map>
#include <mutex>

namespace DataLayer {

namespace {
// Starts at 1, so a record window whose own epoch is still 0 cannot pass for current.
std::atomic<std::uint64_t> tableEpoch{1};
std::atomic<std::uint64_t> storeHold{1};
} // namespace

std::uint64_t CurrentTableEpoch()
{
    return tableEpoch.load();
}

std::uint64_t AdvanceTableEpoch()
{
    // fetch_add returns the value before the addition, hence the + 1: from 7 it stores and returns
    // 8.
    return tableEpoch.fetch_add(1) + 1;
}

std::uint64_t CurrentStoreHold()
{
    return storeHold.load();
}

void NoteStoreHold()
{
    // Moved before the epoch, so a thread that sees the new epoch also sees the new hold.
    storeHold.fetch_add(1);
    AdvanceTableEpoch();
}

FileRecordWrites RecordWritesOfFile(std::pair<std::uint64_t, std::uint64_t> identity)
{
    static std::mutex mutex;
    static std::map<std::pair<std::uint64_t, std::uint64_t>, std::weak_ptr<std::atomic<std::uint64_t>>>
        counts;
    std::lock_guard lock(mutex);
    // Only weak pointers are kept, so a count dies with its last open table; its entry is swept
    // out here at the next call.
    std::erase_if(counts, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = counts[identity];
    FileRecordWrites count = slot.lock();
    if (!count) {
        count = std::make_shared<std::atomic<std::uint64_t>>(0);
        slot = count;
    }
    return count;
}

} // namespace DataLayer

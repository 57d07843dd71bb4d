#include "datalayer/TableChangeEpoch.h"

#include <atomic>

namespace DataLayer {

namespace {
std::atomic<std::uint64_t> tableEpoch{1};
std::atomic<std::uint64_t> storeHold{1};
} // namespace

std::uint64_t CurrentTableEpoch()
{
    return tableEpoch.load();
}

std::uint64_t AdvanceTableEpoch()
{
    return tableEpoch.fetch_add(1) + 1;
}

std::uint64_t CurrentStoreHold()
{
    return storeHold.load();
}

void NoteStoreHold()
{
    storeHold.fetch_add(1);
    AdvanceTableEpoch();
}

} // namespace DataLayer

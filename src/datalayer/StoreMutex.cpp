#include "datalayer/StoreMutex.h"

#include "datalayer/StoreHoldTally.h"
#include "datalayer/TableChangeEpoch.h"
#include "utility/process/NamedMutex.h"

namespace DataLayer {

namespace {

// How deeply the calling thread holds store mutexes; only the outermost acquisition counts.
thread_local int heldDepth = 0;

// Only an outermost acquisition after another process's hold can find the files changed.
void NoteAcquired(StoreHoldTally* tally)
{
    if (heldDepth++ == 0 && (!tally || tally->TakeTurn()))
        NoteStoreHold();
}

} // namespace

bool ThisThreadHoldsStoreMutex()
{
    return heldDepth > 0;
}

std::string GetTableMutexName(const std::filesystem::path&)
{
    return "Quellan.Pursuivo.4.SSArray";
}

StoreMutex::StoreMutex(const std::string& name)
    : mutex_(std::make_unique<NamedMutex>(name)), tally_(StoreHoldTally::For(name))
{
}

StoreMutex::StoreMutex(const StoreMutex& other)
    : mutex_(std::make_unique<NamedMutex>(other.mutex_->name())), tally_(other.tally_)
{
}

StoreMutex::~StoreMutex() = default;

void StoreMutex::lock()
{
    mutex_->lock();
    NoteAcquired(tally_.get());
}

bool StoreMutex::try_lock()
{
    if (!mutex_->try_lock())
        return false;
    NoteAcquired(tally_.get());
    return true;
}

bool StoreMutex::try_lock_for(std::chrono::milliseconds timeout)
{
    if (!mutex_->try_lock_for(timeout))
        return false;
    NoteAcquired(tally_.get());
    return true;
}

void StoreMutex::unlock()
{
    if (heldDepth > 0)
        --heldDepth;
    mutex_->unlock();
}

const std::string& StoreMutex::name() const
{
    return mutex_->name();
}

} // namespace DataLayer

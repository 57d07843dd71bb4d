#include "datalayer/StoreMutex.h"

#include "datalayer/TableChangeEpoch.h"
#include "utility/process/NamedMutex.h"

namespace DataLayer {

namespace {

// How deeply the calling thread holds store mutexes; only the outermost acquisition counts.
thread_local int heldDepth = 0;

void NoteAcquired()
{
    if (heldDepth++ == 0)
        NoteStoreHold();
}

} // namespace

std::string GetTableMutexName(const std::filesystem::path&)
{
    return "Quellan.Pursuivo.4.SSArray";
}

StoreMutex::StoreMutex(const std::string& name) : mutex_(std::make_unique<NamedMutex>(name)) {}

StoreMutex::StoreMutex(const StoreMutex& other)
    : mutex_(std::make_unique<NamedMutex>(other.mutex_->name()))
{
}

StoreMutex::~StoreMutex() = default;

void StoreMutex::lock()
{
    mutex_->lock();
    NoteAcquired();
}

bool StoreMutex::try_lock()
{
    if (!mutex_->try_lock())
        return false;
    NoteAcquired();
    return true;
}

bool StoreMutex::try_lock_for(std::chrono::milliseconds timeout)
{
    if (!mutex_->try_lock_for(timeout))
        return false;
    NoteAcquired();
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

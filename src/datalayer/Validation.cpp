/*
 * Keeps the process's list of validation objects and reloads the invalid ones on behalf of a
 * flagged thread. The free functions forward to the single registry, whose mutex guards its lists,
 * while each object holds its own atomic mark. The registry stores plain pointers and owns
 * nothing, so an object must be unregistered before it is destroyed.
 */
#include "datalayer/Validation.h"

#include "datalayer/StoreMutex.h"

#include <algorithm>

namespace DataLayer {

void IValidation::Revalidate()
{
    // If Reload throws, the mark stays set and the object still counts as invalid.
    Reload();
    invalid_ = false;
}

bool IValidation::Invalidate()
{
    bool flagged = IsThreadFlagged(std::this_thread::get_id());
    if (!flagged)
        invalid_ = true;
    return flagged;
}

ValidationRegistry& ValidationRegistry::Instance()
{
    static ValidationRegistry registry;
    return registry;
}

void ValidationRegistry::Register(IValidation* object)
{
    std::lock_guard lock(mutex_);
    // A second registration is ignored, so one Unregister is enough.
    if (std::find(objects_.begin(), objects_.end(), object) == objects_.end())
        objects_.push_back(object);
}

void ValidationRegistry::Unregister(IValidation* object)
{
    std::lock_guard lock(mutex_);
    std::erase(objects_, object);
}

// The caller must hold mutex_; it is not recursive, so code already under the lock uses this
// instead of IsThreadFlagged.
bool ValidationRegistry::IsFlaggedLocked(std::thread::id thread) const
{
    return std::find(flaggedThreads_.begin(), flaggedThreads_.end(), thread) !=
           flaggedThreads_.end();
}

bool ValidationRegistry::IsThreadFlagged(std::thread::id thread)
{
    std::lock_guard lock(mutex_);
    return IsFlaggedLocked(thread);
}

void ValidationRegistry::RevalidateAll(StoreMutex& storeLock)
{
    // The store mutex is taken before the registry's; taking them in the opposite order elsewhere
    // could deadlock.
    std::lock_guard store(storeLock);
    std::lock_guard lock(mutex_);
    if (!IsFlaggedLocked(std::this_thread::get_id()))
        return;
    // The registry stays locked during Reload, so a Reload must not register, unregister or ask
    // IsThreadFlagged.
    for (IValidation* object : objects_)
        if (object->IsInvalid())
            object->Revalidate();
}

bool ValidationRegistry::IsAnyInvalid()
{
    std::lock_guard lock(mutex_);
    // An unflagged thread gets false even while objects are invalid.
    if (!IsFlaggedLocked(std::this_thread::get_id()))
        return false;
    return std::any_of(objects_.begin(), objects_.end(),
                       [](IValidation* object) { return object->IsInvalid(); });
}

void RegisterValidation(IValidation* object)
{
    ValidationRegistry::Instance().Register(object);
}

void UnregisterValidation(IValidation* object)
{
    ValidationRegistry::Instance().Unregister(object);
}

bool IsThreadFlagged(std::thread::id thread)
{
    return ValidationRegistry::Instance().IsThreadFlagged(thread);
}

void RevalidateAll(StoreMutex& lock)
{
    ValidationRegistry::Instance().RevalidateAll(lock);
}

bool IsAnyInvalid()
{
    return ValidationRegistry::Instance().IsAnyInvalid();
}

} // namespace DataLayer

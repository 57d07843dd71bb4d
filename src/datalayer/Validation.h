// Validation of table and index objects: each carries an invalid mark that a failed read sets,
// and every such object of the process is listed in one registry, so that the engine can ask
// whether the store was changed under it and have the objects reload.
//
// No thread is ever flagged in the registry as the program stands, so the mark has no effect
// beyond being set and cleared; the flagged list is kept so that the checks read as designed.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace DataLayer {

class StoreMutex;

class IValidation {
public:
    IValidation() = default;
    IValidation(const IValidation&) = delete;
    IValidation& operator=(const IValidation&) = delete;
    virtual ~IValidation() = default;

    // Reload, then clear the mark.
    virtual void Revalidate();
    // Sets the mark unless the calling thread is flagged; returns whether it is flagged.
    virtual bool Invalidate();
    // Reads the object's data again; nothing by default.
    virtual void Reload() {}

    bool IsInvalid() const { return invalid_.load(); }

private:
    std::atomic<bool> invalid_{false};
};

// The one registry of the process, created on first use.
class ValidationRegistry {
public:
    static ValidationRegistry& Instance();

    void Register(IValidation* object);
    void Unregister(IValidation* object);
    bool IsThreadFlagged(std::thread::id thread);
    void RevalidateAll(StoreMutex& lock);
    bool IsAnyInvalid();

private:
    ValidationRegistry() = default;
    bool IsFlaggedLocked(std::thread::id thread) const;

    std::mutex mutex_; // guards both lists
    std::vector<IValidation*> objects_;
    std::vector<std::thread::id> flaggedThreads_;
};

void RegisterValidation(IValidation* object);
void UnregisterValidation(IValidation* object);
bool IsThreadFlagged(std::thread::id thread);
// Holding `lock` (the store mutex) and then the registry: revalidates every invalid object when
// the calling thread is flagged.
void RevalidateAll(StoreMutex& lock);
// Some object is invalid and the calling thread is flagged.
bool IsAnyInvalid();

} // namespace DataLayer

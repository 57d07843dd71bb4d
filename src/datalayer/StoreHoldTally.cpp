#include "datalayer/StoreHoldTally.h"

#include "utility/process/NamedMutex.h"
#include "utility/process/SharedCounterFile.h"

#include <atomic>
#include <map>
#include <mutex>
#include <pthread.h>

namespace DataLayer {

namespace {

// A child made by fork() inherits the parent's tally and its last count, but not the parent's
// later writes to the open tables: it must look again at its first acquisition.
std::atomic<unsigned> tallyForkGeneration{0};

void NoteTallyFork()
{
    tallyForkGeneration.fetch_add(1, std::memory_order_relaxed);
}

std::shared_ptr<StoreHoldTally> MapStoreHoldTally(const std::string& mutexName)
{
    auto path = NamedMutex::LockFilePath(mutexName);
    path.replace_filename(path.filename().string() + ".holds");
    auto counter = SharedCounterFile::Map(path);
    return counter ? std::make_shared<StoreHoldTally>(std::move(counter)) : nullptr;
}

} // namespace

std::shared_ptr<StoreHoldTally> StoreHoldTally::For(const std::string& mutexName)
{
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, NoteTallyFork); });
    static std::mutex registryMutex;
    static std::map<std::string, std::weak_ptr<StoreHoldTally>> registry;
    std::lock_guard lock(registryMutex);
    // Made again once every handle is gone, as the mutex's own lock file is, so that a data folder
    // made anew under the same path is followed.
    auto& slot = registry[mutexName];
    if (auto existing = slot.lock())
        return existing;
    auto tally = MapStoreHoldTally(mutexName);
    slot = tally;
    return tally;
}

StoreHoldTally::StoreHoldTally(std::unique_ptr<SharedCounterFile> count) : count_(std::move(count))
{
}

StoreHoldTally::~StoreHoldTally() = default;

bool StoreHoldTally::TakeTurn()
{
    std::uint64_t found = count_->Load();
    unsigned forks = tallyForkGeneration.load(std::memory_order_relaxed);
    bool another = !taken_ || found != leftAt_ || forks != forkGeneration_;
    // Moved on before anything is read or written under this hold: a process killed inside it
    // leaves the count moved, and every other process looks again.
    count_->Store(found + 1);
    leftAt_ = found + 1;
    forkGeneration_ = forks;
    taken_ = true;
    return another;
}

} // namespace DataLayer

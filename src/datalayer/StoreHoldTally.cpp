#include "datalayer/StoreHoldTally.h"

#include "utility/process/NamedMutex.h"

#include <atomic>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    constexpr std::size_t bytes = sizeof(std::uint64_t);
    struct stat status {};
    // Only ever grown, to the same length by every process, so a race between two openers is
    // harmless; the count of a new file starts at zero.
    bool sized = fstat(fd, &status) == 0 &&
                 (status.st_size >= static_cast<off_t>(bytes) ||
                  ftruncate(fd, static_cast<off_t>(bytes)) == 0);
    void* mapped = sized ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                         : MAP_FAILED;
    close(fd);
    if (mapped == MAP_FAILED)
        return nullptr;
    return std::make_shared<StoreHoldTally>(static_cast<std::uint64_t*>(mapped), bytes);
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

StoreHoldTally::StoreHoldTally(std::uint64_t* shared, std::size_t mappedBytes)
    : shared_(shared), mappedBytes_(mappedBytes)
{
}

StoreHoldTally::~StoreHoldTally()
{
    munmap(shared_, mappedBytes_);
}

bool StoreHoldTally::TakeTurn()
{
    std::atomic_ref<std::uint64_t> count(*shared_);
    std::uint64_t found = count.load();
    unsigned forks = tallyForkGeneration.load(std::memory_order_relaxed);
    bool another = !taken_ || found != leftAt_ || forks != forkGeneration_;
    // Moved on before anything is read or written under this hold: a process killed inside it
    // leaves the count moved, and every other process looks again.
    count.store(found + 1);
    leftAt_ = found + 1;
    forkGeneration_ = forks;
    taken_ = true;
    return another;
}

} // namespace DataLayer

#include "senddaemon/QueueChanges.h"

#include <atomic>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace SendDaemon {

namespace {

constexpr const char* kQueueChangesFileName = ".changes";
constexpr std::size_t kQueueChangesBytes = sizeof(std::uint64_t);

std::shared_ptr<CQueueChanges> MapQueueChanges(const fs::path& queueFolder)
{
    fs::path path = queueFolder / kQueueChangesFileName;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    // Only ever grown, to the same length by every process, so a race between two openers is
    // harmless; the count of a new file starts at zero.
    bool sized = fstat(fd, &status) == 0 &&
                 (status.st_size >= static_cast<off_t>(kQueueChangesBytes) ||
                  ftruncate(fd, static_cast<off_t>(kQueueChangesBytes)) == 0);
    void* mapped = sized ? mmap(nullptr, kQueueChangesBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                         : MAP_FAILED;
    close(fd);
    if (mapped == MAP_FAILED)
        return nullptr;
    return std::make_shared<CQueueChanges>(static_cast<std::uint64_t*>(mapped));
}

struct QueueChangesRegistry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<CQueueChanges>> counts; // by folder path
};

QueueChangesRegistry& TheQueueChangesRegistry()
{
    static QueueChangesRegistry registry;
    return registry;
}

std::string QueueChangesKey(const fs::path& queueFolder)
{
    std::string key = queueFolder.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

} // namespace

std::shared_ptr<CQueueChanges> CQueueChanges::For(const fs::path& queueFolder)
{
    QueueChangesRegistry& registry = TheQueueChangesRegistry();
    std::lock_guard lock(registry.mutex);
    auto& slot = registry.counts[QueueChangesKey(queueFolder)];
    // Kept for the life of the process: the writers of a queue are short-lived objects, and each
    // would map the file anew.
    if (!slot)
        slot = MapQueueChanges(queueFolder);
    return slot;
}

void CQueueChanges::Forget(const fs::path& queueFolder)
{
    QueueChangesRegistry& registry = TheQueueChangesRegistry();
    std::lock_guard lock(registry.mutex);
    registry.counts.erase(QueueChangesKey(queueFolder));
}

CQueueChanges::CQueueChanges(std::uint64_t* shared) : shared_(shared) {}

CQueueChanges::~CQueueChanges()
{
    munmap(shared_, kQueueChangesBytes);
}

void CQueueChanges::Bump()
{
    std::atomic_ref<std::uint64_t>(*shared_).fetch_add(1);
}

std::uint64_t CQueueChanges::Read() const
{
    return std::atomic_ref<std::uint64_t>(*shared_).load();
}

void NoteMessageQueued(const fs::path& queueFolder)
{
    if (auto changes = CQueueChanges::For(queueFolder))
        changes->Bump();
}

void CQueueWalkGate::Follow(const fs::path& queueFolder)
{
    changes_ = queueFolder.empty() ? nullptr : CQueueChanges::For(queueFolder);
    empty_ = false;
}

bool CQueueWalkGate::MaySkip() const
{
    return empty_ && changes_ && changes_->Read() == emptyAt_ &&
           std::chrono::steady_clock::now() - walkedAt_ < kRecheckInterval;
}

void CQueueWalkGate::BeginWalk()
{
    // Read before the walk: a message queued while the walk runs moves the count past it.
    walkCount_ = changes_ ? changes_->Read() : 0;
    walkStart_ = std::chrono::steady_clock::now();
}

void CQueueWalkGate::EndWalk(bool foundNothing)
{
    empty_ = foundNothing;
    emptyAt_ = walkCount_;
    walkedAt_ = walkStart_;
}

} // namespace SendDaemon

#include "senddaemon/QueueChanges.h"

#include "utility/process/WakeSignal.h"
#include "utility/process/SharedCounterFile.h"

#include <map>
#include <mutex>
#include <string>

namespace fs = std::filesystem;

namespace SendDaemon {

namespace {

constexpr const char* kQueueChangesFileName = ".changes";

std::shared_ptr<CQueueChanges> MapQueueChanges(const fs::path& queueFolder)
{
    auto counter = SharedCounterFile::Map(queueFolder / kQueueChangesFileName);
    return counter ? std::make_shared<CQueueChanges>(std::move(counter)) : nullptr;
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

CQueueChanges::CQueueChanges(std::unique_ptr<SharedCounterFile> count) : count_(std::move(count))
{
}

CQueueChanges::~CQueueChanges() = default;

void CQueueChanges::Bump()
{
    count_->Increment();
    MessageQueuedSignal().Raise();
}

std::uint64_t CQueueChanges::Read() const
{
    return count_->Load();
}

void NoteMessageQueued(const fs::path& queueFolder)
{
    if (auto changes = CQueueChanges::For(queueFolder))
        changes->Bump();
}

WakeSignal& MessageQueuedSignal()
{
    // Never destroyed: a thread may still follow it while the program's statics are destroyed.
    static WakeSignal* const signal = new WakeSignal;
    return *signal;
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

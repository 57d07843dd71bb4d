// SendDaemon::CQueueChanges: a count of the messages put into one queue folder, shared by every
// process of the program through a small mapped file in that folder (".changes"). Whoever adds a
// message moves it on; a dispatcher that found the folder empty walks it again only once the
// count has moved, so an idle dispatch step lists no folder, while a message that another process
// queued is still found at the next step. Reading and moving it cost no system call.
//
// Files put into a folder by hand do not move the count: a dispatcher still walks an unchanged
// folder again after a while (CQueueWalkGate).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

class WakeSignal;

class SharedCounterFile;

namespace SendDaemon {

class CQueueChanges {
public:
    // The count of the queue folder, shared by the process's users of that folder; null when its
    // file cannot be made or mapped (the folder then counts as changed at every look).
    static std::shared_ptr<CQueueChanges> For(const std::filesystem::path& queueFolder);
    // Drops the process's mapping of the folder's count, for a folder deleted with its file: the
    // next For maps the file of a folder made again under the same path.
    static void Forget(const std::filesystem::path& queueFolder);

    explicit CQueueChanges(std::unique_ptr<SharedCounterFile> count);
    ~CQueueChanges();
    CQueueChanges(const CQueueChanges&) = delete;
    CQueueChanges& operator=(const CQueueChanges&) = delete;

    void Bump();
    std::uint64_t Read() const;

private:
    std::unique_ptr<SharedCounterFile> count_;
};

// Moves on the count of the queue folder after a message was put into it.
void NoteMessageQueued(const std::filesystem::path& queueFolder);

// Raised whenever this process moves on the count of a queue folder: what an idle send loop
// waits for besides the engine's signals.
WakeSignal& MessageQueuedSignal();

// Whether a walk of a queue folder that found it empty can be skipped: the folder's count has not
// moved since, and the walk is younger than kRecheckInterval.
class CQueueWalkGate {
public:
    static constexpr std::chrono::seconds kRecheckInterval{1};

    // Follows the count of that folder; a gate without a folder never skips.
    void Follow(const std::filesystem::path& queueFolder);
    bool MaySkip() const;
    // Before a walk: the count and the time it starts from.
    void BeginWalk();
    // After the walk begun last: whether it found no message at all.
    void EndWalk(bool foundNothing);

private:
    std::shared_ptr<CQueueChanges> changes_;
    bool empty_ = false;
    std::uint64_t emptyAt_ = 0;
    std::chrono::steady_clock::time_point walkedAt_;
    std::uint64_t walkCount_ = 0;
    std::chrono::steady_clock::time_point walkStart_;
};

} // namespace SendDaemon

/*
 * Spreads the messages of one queue folder over batch sub-folders. Saves, copies and moves first
 * ask TakeBatchWithRoom for a target, which searches from the current batch on and creates a new
 * one when the rest are full. The file is then placed there, and only after that succeeds are the
 * shared counts and the change count updated. Public operations take the re-entrant mutex, while
 * the private helpers that touch members rely on their caller holding it.
 */
#include "senddaemon/BatchFolder.h"

#include "senddaemon/BatchCounts.h"
#include "senddaemon/MessageFiles.h"
#include "senddaemon/QueueChanges.h"
#include "utility/text/AsciiCase.h"
#include "utility/files/FileStatus.h"
#include "utility/files/Folders.h"
#include "utility/runtime/LastError.h"
#include "utility/files/PathText.h"
#include "utility/files/TempNames.h"

#include <cerrno>
#include <unistd.h>

namespace fs = std::filesystem;

namespace SendDaemon {

namespace {

bool IsBatchName(const std::string& name)
{
    return !name.empty() && name.front() != '.';
}

} // namespace

bool CBatchFolder::Open(const fs::path& path)
{
    std::lock_guard lock(mutex_);
    path_ = path;
    Rescan();
    return true;
}

bool CBatchFolder::Rescan()
{
    std::lock_guard lock(mutex_);
    current_ = 0;
    batches_.clear();
    // This call also creates a missing queue folder; an empty result leaves the list empty.
    fs::path folder = GetBatchPath("");
    if (folder.empty())
        return true;
    std::error_code error;
    // A failure to open or advance the listing ends the loop without an exception, and the names
    // read so far stay listed.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().string();
        // Kept apart from the loop's error, so an entry whose type cannot be read is skipped
        // without ending the scan.
        std::error_code typeError;
        if (IsBatchName(name) && entry->is_directory(typeError))
            batches_.push_back(name);
    }
    return true;
}

void CBatchFolder::AnnounceAdditions()
{
    std::lock_guard lock(mutex_);
    // Binds to the folder set at this moment, so the call belongs after Open.
    changes_ = path_.empty() ? nullptr : CQueueChanges::For(path_);
}

void CBatchFolder::AnnounceAddition()
{
    if (changes_)
        changes_->Bump();
}

bool CBatchFolder::GetPath(fs::path& path) const
{
    std::lock_guard lock(mutex_);
    path = path_;
    return !path_.empty();
}

fs::path CBatchFolder::GetBatchPath(std::string_view batchName) const
{
    std::lock_guard lock(mutex_);
    if (path_.empty() || !MakeDirEx(path_))
        return {};
    return batchName.empty() ? path_ : CombinePath(path_, fs::path(batchName));
}

bool CBatchFolder::CountMessages(std::size_t& total) const
{
    std::lock_guard lock(mutex_);
    if (path_.empty())
        return false;
    total = 0;
    // Lists each batch on disk instead of using the shared counts; a batch that cannot be listed
    // adds nothing to the total.
    for (const std::string& batch : batches_) {
        std::size_t count = 0;
        if (GetFileCountEx(CombinePath(path_, batch), kMessagePattern, count))
            total += count;
    }
    return true;
}

std::vector<std::string> CBatchFolder::GetBatchNames() const
{
    std::lock_guard lock(mutex_);
    return batches_;
}

bool CBatchFolder::IsBatchFull(const fs::path& batch)
{
    std::size_t count = 0;
    // A batch that cannot be counted is treated as full, so the search passes over it. With a
    // count of 5000 the batch still takes a message; at 5001 it is full.
    if (!CBatchCounts::Instance().Get(batch, count) || count > MaxMessagesPerBatch)
        return true;
    // An earlier batch in the same search may have left a listing error, which must not outlive a
    // successful choice.
    ClearLastErrorMessage();
    return false;
}

int CBatchFolder::FindBatchWithRoom(int start)
{
    // With four batches and a start of 2, indexes 2 and 3 are tried and then a new batch gets
    // index 4. Batches before the start are not tried again until current_ goes back.
    for (int index = std::max(start, 0); index < static_cast<int>(batches_.size()); ++index) {
        if (!IsBatchFull(CombinePath(path_, batches_[static_cast<std::size_t>(index)])))
            return index;
    }
    int created = -1;
    return CreateBatch(created) ? created : -1;
}

bool CBatchFolder::CreateBatch(int& index)
{
    fs::path folder = GetBatchPath("");
    if (folder.empty())
        return false;
    fs::path batch;
    if (!CreateTempDirNameEx(folder, batch))
        return false;
    std::string name = GetFileName(batch).string();
    // The new name must pass the test that Rescan applies, or a later scan would miss the batch
    // and its messages.
    if (!IsBatchName(name)) {
        SetLastErrorText(InternalErrorText());
        return false;
    }
    // Recording zero now spares the first IsBatchFull a listing.
    CBatchCounts::Instance().SetEmpty(batch);
    batches_.push_back(name);
    index = static_cast<int>(batches_.size()) - 1;
    return true;
}

fs::path CBatchFolder::TakeBatchWithRoom()
{
    int index = FindBatchWithRoom(current_);
    if (index < 0) {
        // Callers return false on the empty path and set no reason themselves, so one is supplied
        // here if the search left none.
        if (!HasLastErrorMessage())
            SetLastErrorText(InternalErrorText());
        return {};
    }
    // Remembered so that the next message does not test the full batches before this one again.
    current_ = index;
    return CombinePath(path_, batches_[static_cast<std::size_t>(index)]);
}

bool CBatchFolder::SaveMessage(std::string_view text, fs::path& file, MoveSync sync)
{
    std::lock_guard lock(mutex_);
    fs::path batch = TakeBatchWithRoom();
    if (batch.empty() || !SaveMessageToFolder(text, batch, file, sync))
        return false;
    CBatchCounts::Instance().Added(batch);
    AnnounceAddition();
    return true;
}

bool CBatchFolder::CopyMessage(const fs::path& source, bool move, bool keepCreationTime,
                               fs::path& newPath, MoveSync sync)
{
    std::lock_guard lock(mutex_);
    fs::path batch = TakeBatchWithRoom();
    if (batch.empty())
        return false;
    if (move) {
        // A move keeps the file's time by itself.
        if (!MoveMessageToFolder(source, batch, newPath, sync))
            return false;
        NoteMoved(source, batch);
        return true;
    }
    std::time_t created = 0;
    // The time is read before copying, so a source whose time cannot be read fails before a new
    // file exists.
    if ((keepCreationTime && !GetFileCreationTimeEx(source, created)) ||
        !CopyMessageToFolder(source, batch, newPath))
        return false;
    // Counted before the time is set: if that last step fails the result is false, yet the copy is
    // already in the batch.
    CBatchCounts::Instance().Added(batch);
    AnnounceAddition();
    return !keepCreationTime || SetFileCreationTimeEx(newPath, created);
}

bool CBatchFolder::MoveHeldMessage(PosixFile& claim, const fs::path& source, fs::path& newPath, MoveSync sync)
{
    std::lock_guard lock(mutex_);
    fs::path batch = TakeBatchWithRoom();
    if (batch.empty() || !MoveHeldMessageToFolder(claim, source, batch, newPath, sync))
        return false;
    NoteMoved(source, batch);
    return true;
}

void CBatchFolder::NoteMoved(const fs::path& source, const fs::path& batch)
{
    // Moving from a batch counted as 12 into one counted as 40 leaves 11 and 41. A source folder
    // without a count is left alone.
    CBatchCounts::Instance().Added(batch);
    NoteMessageRemoved(source);
    AnnounceAddition();
}

bool CBatchFolder::CopyMessage(const fs::path& source, bool move, bool keepCreationTime)
{
    fs::path ignored;
    return CopyMessage(source, move, keepCreationTime, ignored);
}

bool CBatchFolder::AddMessagesFromFolder(const fs::path& folder, bool move, bool keepCreationTime)
{
    std::lock_guard lock(mutex_);
    // The paths are collected before any file is touched, because moving files out during the
    // enumeration would change the directory being listed.
    std::vector<fs::path> messages;
    EnumFiles(folder, kMessagePattern, [&](const fs::path& file) { messages.push_back(file); },
              false);
    for (const fs::path& message : messages) {
        if (!CopyMessage(message, move, keepCreationTime))
            return false;
    }
    return true;
}

bool CBatchFolder::MoveMessageTo(const fs::path& file, CBatchFolder& target)
{
    std::lock_guard lock(mutex_);
    if (!target.CopyMessage(file, true, true))
        return false;
    // The result is ignored because the message has already reached the target; a leftover empty
    // batch does not undo that.
    RemoveBatchIfEmpty(file);
    return true;
}

bool CBatchFolder::MoveAllTo(CBatchFolder& target)
{
    // Each message moves by one rename; a kill -9 part-way leaves every message whole in one of
    // the two queues, and the batches here are deleted only once they are all moved.
    std::lock_guard lock(mutex_);
    for (const std::string& batch : batches_) {
        if (!target.AddMessagesFromFolder(CombinePath(path_, batch), true, true))
            return false;
    }
    return DeleteAllBatches();
}

bool CBatchFolder::DeleteAllBatches()
{
    std::lock_guard lock(mutex_);
    for (const std::string& batch : batches_) {
        fs::path folder = CombinePath(path_, batch);
        CBatchCounts::Instance().Forget(folder);
        if (!DeleteFolderRecursively(folder))
            ClearLastErrorMessage(); // a batch left behind is found again by the next scan
    }
    batches_.clear();
    current_ = 0;
    return true;
}

int CBatchFolder::FindBatchIndex(const fs::path& batchFolder) const
{
    // Only the last path component is compared, so the parent folder of the argument plays no
    // part.
    std::string name = ToLowerAscii(GetFileName(batchFolder).string());
    for (std::size_t index = 0; index < batches_.size(); ++index) {
        if (ToLowerAscii(batches_[index]) == name)
            return static_cast<int>(index);
    }
    return -1;
}

void CBatchFolder::DropBatch(int index)
{
    batches_.erase(batches_.begin() + index);
    // With three batches and current_ at 2, dropping one leaves two, so current_ returns to 0. On
    // an empty list 0 is also fine: the search finds nothing and creates a batch.
    if (current_ >= static_cast<int>(batches_.size()))
        current_ = 0;
}

bool CBatchFolder::RemoveBatch(const fs::path& batchFolder)
{
    std::lock_guard lock(mutex_);
    int index = FindBatchIndex(batchFolder);
    if (index < 0)
        return false;
    // The path is built before DropBatch, after which the index no longer names this batch.
    fs::path folder = CombinePath(path_, batches_[static_cast<std::size_t>(index)]);
    DropBatch(index);
    CBatchCounts::Instance().Forget(folder);
    DeleteFolderRecursively(folder);
    return true;
}

bool CBatchFolder::RemoveBatchIfEmpty(const fs::path& file)
{
    std::lock_guard lock(mutex_);
    fs::path batch = GetFolderFromPath(file);
    std::size_t count = 0;
    // Counted from the disk, not from the shared count, since the decision to delete needs the
    // real content.
    if (!GetFileCountEx(batch, kMessagePattern, count))
        return false;
    if (count > 0)
        return true;
    // Only an empty folder is removed: a message that another object saves into the batch at
    // this moment (or its unfinished ".part") makes the removal fail and is kept.
    int index = FindBatchIndex(batch);
    // An unlisted batch gives false and rmdir is not tried. A listed one that rmdir refuses stays
    // listed and counted, and the result is true.
    if (index < 0 || rmdir(batch.c_str()) != 0)
        return index >= 0;
    CBatchCounts::Instance().Forget(batch);
    DropBatch(index);
    return true;
}

} // namespace SendDaemon

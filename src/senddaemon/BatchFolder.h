// SendDaemon::CBatchFolder: a queue folder of the outbox, whose messages lie in batch folders
// (its direct sub-folders whose names do not begin with a dot), so that no directory grows beyond
// a few thousand files. A batch takes new messages while it holds at most 5000 of them; two
// objects on one folder may pick the same batch, so the limit is soft.
//
// An object is a short-lived view: its batch list is the disk at the last scan plus the batches it
// created itself. The number of messages in each batch is the process's shared count
// (BatchCounts.h), so choosing a batch lists no folder. On a folder that a dispatcher walks, every
// message put into it moves the folder's shared change count on (QueueChanges.h). Each object serialises its own operations; separate objects on one folder meet
// only through the file system (MessageFiles.h). Flag results; failures leave the reason as the
// calling thread's last error.
#pragma once

#include "senddaemon/MessageFiles.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace SendDaemon {

class CQueueChanges;

class CBatchFolder {
public:
    static constexpr std::size_t MaxMessagesPerBatch = 5000;

    // Sets the folder and scans it. Always true.
    bool Open(const std::filesystem::path& path);
    // Lists the batch folders as the file system enumerates them (creating the queue folder when
    // it is missing); the next message goes to the first batch with room.
    bool Rescan();

    // From now on every message put into the folder moves its shared change count on (the folders
    // that a dispatcher walks for messages to send).
    void AnnounceAdditions();

    // True when the folder is set.
    bool GetPath(std::filesystem::path& path) const;
    // The folder joined with the name when the folder is set and exists or can be created; the
    // empty path otherwise. An empty name gives the folder itself.
    std::filesystem::path GetBatchPath(std::string_view batchName) const;
    // The ".eml" files of every listed batch; false when the folder is not set.
    bool CountMessages(std::size_t& total) const;
    // The names of the listed batches, in list order.
    std::vector<std::string> GetBatchNames() const;

    // Writes the text as a new message into the first batch with room (a new one when none);
    // `sync` as SaveMessageToFolder takes it.
    bool SaveMessage(std::string_view text, std::filesystem::path& file,
                     MoveSync sync = MoveSync::Durable);
    // Copies or moves the message file into a batch with room under a new name; with
    // `keepCreationTime` the new file gets the source's creation time. `sync` applies to a move.
    bool CopyMessage(const std::filesystem::path& source, bool move, bool keepCreationTime,
                     std::filesystem::path& newPath, MoveSync sync = MoveSync::Durable);
    bool CopyMessage(const std::filesystem::path& source, bool move, bool keepCreationTime);
    // Moves a message file that the caller holds open exclusively (`claim`) into a batch with room,
    // without opening it again; the file keeps its time.
    bool MoveHeldMessage(PosixFile& claim, const std::filesystem::path& source, std::filesystem::path& newPath,
                         MoveSync sync = MoveSync::Durable);
    // CopyMessage of every ".eml" file of a plain folder; stops at the first failure.
    bool AddMessagesFromFolder(const std::filesystem::path& folder, bool move,
                               bool keepCreationTime);
    // Moves the message into the target queue keeping its creation time, then removes its batch
    // here when that is left empty.
    bool MoveMessageTo(const std::filesystem::path& file, CBatchFolder& target);
    // Moves every message into the target; when all moved, deletes this queue's batches. At the
    // first failure it stops, and no batch is deleted.
    bool MoveAllTo(CBatchFolder& target);

    // Deletes every listed batch with its content. Always true.
    bool DeleteAllBatches();
    // Drops the listed batch of that folder's name (without regard to case) and deletes it with
    // its content; false when none has the name.
    bool RemoveBatch(const std::filesystem::path& batchFolder);
    // Removes the batch that holds the file when no message is left in it (one being written at
    // that moment keeps it); false when the batch cannot be counted.
    bool RemoveBatchIfEmpty(const std::filesystem::path& file);

private:
    static bool IsBatchFull(const std::filesystem::path& batch);
    // The first batch from `start` on with room, else a new one; -1 when none can be had.
    int FindBatchWithRoom(int start);
    bool CreateBatch(int& index);
    // FindBatchWithRoom from the current batch, which it becomes; the empty path when none.
    std::filesystem::path TakeBatchWithRoom();
    int FindBatchIndex(const std::filesystem::path& batchFolder) const;
    void DropBatch(int index);
    void AnnounceAddition();
    // Counts a message moved from `source` into the batch.
    void NoteMoved(const std::filesystem::path& source, const std::filesystem::path& batch);

    // Guards every member; re-entrant because operations call each other.
    mutable std::recursive_mutex mutex_;
    std::filesystem::path path_;
    std::vector<std::string> batches_;
    int current_ = 0;
    std::shared_ptr<CQueueChanges> changes_; // set by AnnounceAdditions
};

} // namespace SendDaemon

// The undo journal that makes Pack all or nothing. Pack changes a table file in place (it frees
// the memo blocks of the removed records into the free-block file, moves the live records down
// and shortens the file), so before it changes anything it saves what it will change: the
// table's bytes from the first removed record to the end, and the whole free-block file. The
// memo data file is not changed by a pack.
//
// The journal ("<table>.pack") is written to a temporary file, flushed and renamed into place, so
// it exists only complete. It is removed once the packed files are flushed. A journal that is
// still there means a pack that did not finish: its bytes are put back, which leaves the table
// and its free blocks exactly as they were before that pack. Files keep their identity
// throughout, so other openers of the table go on working on the same files; an opener that had
// the table open before the pack was killed rolls it back itself before its next read or write,
// so it neither reads the half-moved records nor has its own writes undone by a later roll-back.
#pragma once

#include <cstdint>
#include <filesystem>

namespace DataLayer {

class DataFile;

std::filesystem::path PackJournalPath(const std::filesystem::path& table);

// Saves the table's bytes from `from` on and, with `withFreeBlocks`, its whole free-block file.
// Throws CZqkException; then no journal exists.
void WritePackJournal(const DataFile& table, std::int64_t from, bool withFreeBlocks);

// Flushes the packed table (and its free-block file), then removes the journal and flushes the
// folder, so that the journal cannot reappear after a power loss. Throws CZqkException.
void FinishPack(DataFile& table, bool withFreeBlocks);

// Puts back what the journal saved and removes it; an unfinished temporary journal is removed.
// Nothing else when there is no journal. Throws
// CZqkException when the journal is damaged (it is then kept) or the files cannot be written.
void RollBackPack(const std::filesystem::path& table);

// RollBackPack for the remains of a pack that did not finish: nothing while a pack of that table
// is under way in this process (PackUnderWay), whose journal is not remains. True when a journal
// was rolled back. Every table open calls it before it reads, and an open table once per hold of
// the store mutex that follows another process's hold (StoreHoldTally.h), since that process may
// have been killed inside a pack of it.
bool RollBackInterruptedPack(const std::filesystem::path& table);

// Marks a pack of the table as under way in this process for the object's lifetime, so that no
// other table object of this process (opened or read from the message pump during the pack)
// takes its journal for the remains of a killed pack and undoes it under the running pack.
class PackUnderWay {
public:
    explicit PackUnderWay(const std::filesystem::path& table);
    ~PackUnderWay();
    PackUnderWay(const PackUnderWay&) = delete;
    PackUnderWay& operator=(const PackUnderWay&) = delete;

private:
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    bool listed_ = false;
};

} // namespace DataLayer

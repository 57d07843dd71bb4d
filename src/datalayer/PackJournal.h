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
// throughout, so other openers of the table go on working on the same files.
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

} // namespace DataLayer

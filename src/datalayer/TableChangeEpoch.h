// A process-wide count that moves on whenever the table files may have changed as this process
// sees them: on every write through any open table and on every outermost acquisition of the
// store mutex that follows another process's hold (after which that process may have written). An open table keeps the bytes of
// its current record only for as long as the epoch stays the same, so a reader that holds the
// store mutex across a whole scan reads each record with one pread, while nothing stale survives
// a release of the mutex.
//
// A second count moves on at those acquisitions only: the moments after which another
// process may have run, and may have been killed half-way through a change that an open table
// must undo before it goes on (PackJournal.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace DataLayer {

std::uint64_t CurrentTableEpoch();
// Moves the epoch on and returns the new value.
std::uint64_t AdvanceTableEpoch();

std::uint64_t CurrentStoreHold();
// Called at an outermost acquisition of the store mutex: moves both counts on.
void NoteStoreHold();

// This process's record writes to one file (device and inode), shared by every open table of that
// file. A record write moves this count instead of the epoch, so that appending to one table (an
// action log) leaves the records that tables of other files hold valid; the records of a table
// are valid while the epoch plus its file's count stays the same.
using FileRecordWrites = std::shared_ptr<std::atomic<std::uint64_t>>;
FileRecordWrites RecordWritesOfFile(std::pair<std::uint64_t, std::uint64_t> identity);

} // namespace DataLayer

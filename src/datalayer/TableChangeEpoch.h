// A process-wide count that moves on whenever the table files may have changed as this process
// sees them: on every write through any open table and on every outermost acquisition of the
// store mutex (after which another process may have written). An open table keeps the bytes of
// its current record only for as long as the epoch stays the same, so a reader that holds the
// store mutex across a whole scan reads each record with one pread, while nothing stale survives
// a release of the mutex.
#pragma once

#include <cstdint>

namespace DataLayer {

std::uint64_t CurrentTableEpoch();
// Moves the epoch on and returns the new value.
std::uint64_t AdvanceTableEpoch();

} // namespace DataLayer

// The writers of one database in this process, served one at a time in the order they came. A
// connection takes its turn before its first write (the "begin immediate;" of a transaction, or
// a write outside one) and gives it back when the transaction is over, so a writer waits for
// the writers ahead of it and no longer: it cannot be overtaken again and again by another
// thread that commits and begins anew, as happens to writers that SQLite's busy handler lets
// poll for the lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>

namespace sqlite3x {

class WriterQueue {
public:
    // Waits for this caller's turn; false when the time-out ran out first (the turn is given
    // up, nothing is held).
    bool Acquire(std::chrono::milliseconds timeout);
    // The turn when nobody holds or waits for it, without waiting.
    bool TryAcquire();
    void Release();
    // How many callers wait for their turn now (the holder and those who gave up not counted).
    std::size_t WaitingCount() const;

private:
    mutable std::mutex mutex_; // guards the counters and the abandoned tickets
    std::condition_variable turnChanged_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0; // the holder's ticket; equals nextTicket_ while nobody holds
    std::set<std::uint64_t> abandoned_; // tickets of waiters that gave up
};

} // namespace sqlite3x

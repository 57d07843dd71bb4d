// Opening a database file with retries. Another program (a backup tool, an indexer) may hold the
// file busy for a moment; the open is attempted up to five times, 250 ms apart. A database_error
// is tried again only while its system error says the file is busy; any other exception is tried
// again until the attempts run out. The last failure passes to the caller.
#pragma once

#include "sqlite3x/DatabaseError.h"

#include <chrono>
#include <thread>

namespace sqlite3x {

inline constexpr int SqliteOpenAttempts = 5;
inline constexpr std::chrono::milliseconds SqliteOpenPause{250};

// EBUSY, ETXTBSY and EAGAIN: the errors a file held by someone else gives on Linux.
bool IsFileBusyError(int systemError);

template <typename Attempt>
auto RetrySqliteOpen(Attempt&& attempt, std::chrono::milliseconds pause = SqliteOpenPause)
    -> decltype(attempt())
{
    for (int made = 1;; ++made) {
        try {
            return attempt();
        } catch (const database_error& error) {
            if (made >= SqliteOpenAttempts || !IsFileBusyError(error.systemerror()))
                throw;
        } catch (...) {
            if (made >= SqliteOpenAttempts)
                throw;
        }
        std::this_thread::sleep_for(pause);
    }
}

} // namespace sqlite3x

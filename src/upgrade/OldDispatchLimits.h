// The per-server sending limits of releases before schema 7, kept in the outbox folder:
// "checker.cfg", a Boost binary archive written by the Windows program (read here by a reader of
// our own: a stock archive refuses its 32-bit type sizes), and "DispatchLog.db3", a log of every
// message dispatched per server.
#pragma once

#include "sqlite3x/SqliteDatabase.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Upgrade {

struct CDispatchCheck {
    std::string server;
    int count = 0;
    int period = 0; // hours
};

// The limits of the archive's bytes; raises std::runtime_error naming what is wrong.
std::vector<CDispatchCheck> ParseDispatchChecker(const std::string& bytes);

// The limits of "checker.cfg" in the folder; nothing when there is no such file or it cannot be
// read (the reason in `error`).
std::optional<std::vector<CDispatchCheck>> LoadDispatchChecker(const std::filesystem::path& folder,
                                                               std::string& error);

class DispatchLog : public SqliteDatabase {
public:
    // Opens (created when missing) with the log's tables.
    explicit DispatchLog(const std::filesystem::path& path);

    // Dispatches through the server (compared with LIKE) at or after the time. A busy log is
    // waited for, 30 seconds at most.
    int CountSince(const std::string& server, std::time_t since);
};

} // namespace Upgrade

// Reads a database file past the program's stores through SQLite's plain C API, as another
// program reads it while this one runs: a read meeting a commit of the program's (the engine's
// threads commit at any moment) waits for it, as the program's own connections do, instead of
// failing at once.
#pragma once

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// As long as a read waits for a writer; no commit of the program's takes that long.
inline constexpr int kReadBusyMilliseconds = 60000;

// Column 0 of every row of the query, as text ("" for NULL). A read that fails all the same is a
// failure of the test, with SQLite's reason.
inline std::vector<std::string> ReadColumn(const std::filesystem::path& file,
                                           const std::string& sql)
{
    std::vector<std::string> texts;
    sqlite3* database = nullptr;
    int result = sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    if (result == SQLITE_OK) {
        sqlite3_busy_timeout(database, kReadBusyMilliseconds);
        result = sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr);
    }
    while (result == SQLITE_OK && (result = sqlite3_step(statement)) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        texts.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        result = SQLITE_OK;
    }
    if (result != SQLITE_DONE)
        ADD_FAILURE() << "reading " << file << " (" << sql << "): " << sqlite3_errmsg(database);
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return texts;
}

} // namespace testsupport

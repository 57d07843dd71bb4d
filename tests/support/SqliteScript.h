// SQL run on a database file through SQLite's plain C API, bypassing the program's own layer: the
// way files of older versions and of the Windows program are rebuilt for the tests (the script
// sets the encoding and the version), and another program's writes and reads of a file while the
// program runs. Another program's connection meeting a commit of the program's (the engine's
// threads commit at any moment) waits for it, as the program's own connections do, instead of
// failing at once.
#pragma once

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// As long as another program's connection waits for a writer; no commit of the program's takes
// that long.
inline constexpr int kBusyMilliseconds = 60000;

inline std::filesystem::path CreateDatabaseFromScript(const std::string& script,
                                                      const std::filesystem::path& path)
{
    sqlite3* connection = nullptr;
    if (sqlite3_open(path.c_str(), &connection) != SQLITE_OK) {
        sqlite3_close(connection);
        throw std::runtime_error("cannot create the fixture file " + path.string());
    }
    sqlite3_busy_timeout(connection, kBusyMilliseconds);
    char* error = nullptr;
    int result = sqlite3_exec(connection, script.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(connection);
    if (result != SQLITE_OK)
        throw std::runtime_error("fixture script failed: " + message);
    return path;
}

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
        sqlite3_busy_timeout(database, kBusyMilliseconds);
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

// Another connection in the middle of a commit to the file, as the engine's threads are at any
// moment: it holds the file's lock from its making until a moment later.
class CommitUnderway {
public:
    explicit CommitUnderway(const std::filesystem::path& file)
    {
        std::promise<void> locked;
        std::future<void> taken = locked.get_future();
        writer_ = std::thread([file, &locked] {
            sqlite3* database = nullptr;
            sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_busy_timeout(database, kBusyMilliseconds);
            const bool held =
                sqlite3_exec(database, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK;
            EXPECT_TRUE(held) << sqlite3_errmsg(database);
            locked.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sqlite3_exec(database, "COMMIT;", nullptr, nullptr, nullptr);
            sqlite3_close(database);
        });
        taken.wait();
    }
    ~CommitUnderway() { writer_.join(); }
    CommitUnderway(const CommitUnderway&) = delete;
    CommitUnderway& operator=(const CommitUnderway&) = delete;

private:
    std::thread writer_;
};

} // namespace testsupport

// A database file made by running SQL through SQLite's plain C API, bypassing the program's own
// layer: the way files of older versions and of the Windows program are rebuilt for the tests
// (the script sets the encoding and the version).
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace testsupport {

inline std::filesystem::path CreateDatabaseFromScript(const std::string& script,
                                                      const std::filesystem::path& path)
{
    sqlite3* connection = nullptr;
    if (sqlite3_open(path.c_str(), &connection) != SQLITE_OK) {
        sqlite3_close(connection);
        throw std::runtime_error("cannot create the fixture file " + path.string());
    }
    char* error = nullptr;
    int result = sqlite3_exec(connection, script.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(connection);
    if (result != SQLITE_OK)
        throw std::runtime_error("fixture script failed: " + message);
    return path;
}

} // namespace testsupport

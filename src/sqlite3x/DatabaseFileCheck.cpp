#include "sqlite3x/DatabaseFileCheck.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace sqlite3x {

namespace {

struct ConnectionCloser {
    void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// "file:///..." with every byte but the plainest ones escaped, so that no "?", "#" or "%" of a
// path is taken for part of the URI.
std::string ImmutableFileUri(const std::filesystem::path& path)
{
    std::string uri = "file://";
    for (unsigned char byte : std::filesystem::absolute(path).lexically_normal().string()) {
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '/' || byte == '.' ||
                           byte == '_' || byte == '-' || byte == '~';
        if (plain) {
            uri += static_cast<char>(byte);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            uri += escaped;
        }
    }
    return uri + "?immutable=1";
}

bool IsDamageCode(int code)
{
    return (code & 0xFF) == SQLITE_NOTADB || (code & 0xFF) == SQLITE_CORRUPT;
}

// Runs the statement to its first row; SQLite's result, with the row's first column as text.
int StepFirstRow(sqlite3* connection, const char* sql, std::string& firstColumn)
{
    sqlite3_stmt* prepared = nullptr;
    int result = sqlite3_prepare_v2(connection, sql, -1, &prepared, nullptr);
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(prepared);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement.get());
    const unsigned char* text =
        result == SQLITE_ROW ? sqlite3_column_text(statement.get(), 0) : nullptr;
    firstColumn = text ? reinterpret_cast<const char*>(text) : "";
    return result;
}

} // namespace

std::string FindDatabaseFileDamage(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) == 0)
        return {};
    sqlite3* opened = nullptr;
    const int openResult =
        sqlite3_open_v2(ImmutableFileUri(path).c_str(), &opened,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<sqlite3, ConnectionCloser> connection(opened);
    if (openResult != SQLITE_OK)
        return {};
    // The schema first: a file that is no database says so in SQLite's words. Then every page:
    // a database whose later pages are overwritten or cut off reads its schema well and fails
    // only when a step reaches its rows.
    std::string firstColumn;
    int result = StepFirstRow(connection.get(), "SELECT count(*) FROM sqlite_master;", firstColumn);
    if (result == SQLITE_ROW)
        result = StepFirstRow(connection.get(), "PRAGMA quick_check(1);", firstColumn);
    std::string reason;
    if (IsDamageCode(result))
        reason = sqlite3_errmsg(connection.get());
    else if (result == SQLITE_ROW && firstColumn != "ok")
        reason = "database disk image is malformed (" + firstColumn + ")";
    if (reason.empty())
        return {};
    return "The database \"" + path.string() + "\" cannot be read: " + reason + ".";
}

} // namespace sqlite3x

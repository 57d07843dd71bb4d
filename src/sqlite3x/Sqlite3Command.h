// One prepared statement of a connection, taken from the connection's statement cache and given
// back (reset, bindings cleared) when the command ends. Used on the thread and connection that
// made it; the connection must outlive it.
#pragma once

#include "sqlite3x/Sqlite3Reader.h"
#include "sqlite3x/StatementCache.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace sqlite3x {

class sqlite3_connection;

class sqlite3_command {
public:
    // Prepares the first statement of the text; SQLite's refusal raises the connection's error.
    sqlite3_command(sqlite3_connection& connection, std::string_view sql);
    ~sqlite3_command();
    sqlite3_command(const sqlite3_command&) = delete;
    sqlite3_command& operator=(const sqlite3_command&) = delete;

    // 1-based parameter index. A refused binding raises the connection's error. Texts are copied.
    void bind(int index, int value);
    void bind(int index, std::int64_t value);
    void bind(int index, std::string_view value);

    // Binds a text without copying it: it must stay unchanged until the statement has run. The
    // binding is cleared when the command ends.
    void BindUncopied(int index, std::string_view value);
    // Binds a pointer that only an SQL function or virtual table asking for that type reads
    // (sqlite3_bind_pointer); it must stay valid until the statement has run.
    void BindPointer(int index, void* pointer, const char* type);

    sqlite3_reader executereader();
    // Steps once (a statement that returns rows stops after the first) and returns sqlite3_changes.
    int executenonquery();
    // Column 0 of the first row; "nothing to read" when there is no row.
    int executeint();
    std::int64_t executeint64();
    std::string executestring();

private:
    friend class sqlite3_reader;
    void CheckBinding(int result);

    sqlite3_connection& connection_;
    sqlite3_stmt* statement_;
    int readerCount_ = 0;
    StatementCache::Lease lease_;
};

} // namespace sqlite3x

// One SQLite file shared by every thread that works on it. SQLite connections must not be shared
// between threads, so each thread gets its own connection, opened on its first use (the folder of
// the file is created first). A thread's connection closes when the thread ends, or earlier
// through SetPath, CloseAllConnections, Wipe or the end of the object, once no user holds it any
// more.
//
// Writers of the file in this process take turns in the order they came (WriterQueue.h), each
// for one transaction or one statement outside a transaction. A writer gives up with a
// database_error naming the file after BusyTimeoutMilliseconds of waiting, for its turn or for
// another program's lock.
//
// The one-statement helpers run on the calling thread's connection and take their statement from
// its statement cache. ScopedTransaction groups statements of the calling thread; a guard made
// inside an open transaction of the same connection joins it.
#pragma once

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Connection.h"
#include "sqlite3x/OwnWrites.h"
#include "sqlite3x/Sqlite3Transaction.h"
#include "sqlite3x/SqliteConnectionPool.h"
#include "sqlite3x/WriterQueue.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class SqliteDatabase {
public:
    // Long enough for any one transaction of the program, short enough that a window waiting
    // behind a stuck writer says so instead of freezing.
    static constexpr int BusyTimeoutMilliseconds = 10'000;
    // The path that names a private in-memory database (one per thread's connection).
    static constexpr std::string_view MemoryPath = ":memory:";

    SqliteDatabase();
    explicit SqliteDatabase(const std::filesystem::path& path);
    virtual ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Stores the path and drops every pooled connection.
    void SetPath(const std::filesystem::path& path);
    // From now on every connection keeps the record of this process's own commits to the file
    // (OwnWrites.h), so that a change by another program can be told; for a file, not memory.
    // Called again (the stores reopen, perhaps on a file restored meanwhile), it forgets what it
    // knew of the file and takes the note beside it again, where it names the file's inode.
    void FollowOwnWrites();
    // Null unless followed.
    std::shared_ptr<sqlite3x::OwnWrites> GetOwnWrites();
    // The calling thread's connection, opened on first use. Raises database_error when the file
    // cannot be opened (an empty path is refused).
    std::shared_ptr<sqlite3x::sqlite3_connection> GetConnection();
    void CloseAllConnections();

    // Runs the first statement of the text once; the number of changed rows.
    int Execute(std::string_view sql);
    // Column 0 of the first row; "nothing to read" when there is none.
    int ExecuteInt(std::string_view sql);
    // Binds the values (int, 64-bit int or text) to parameters 1, 2, ... in order and runs the
    // statement once; the number of changed rows.
    template <typename... Values>
    int ExecuteWithArgs(std::string_view sql, const Values&... values);
    // The same binding; column 0 of the first row as int.
    template <typename... Values>
    int ExecuteIntWithArgs(std::string_view sql, const Values&... values);

    // "DROP TABLE IF EXISTS" of the name, quoted as an identifier.
    void DropTable(const std::string& name);
    // The tables of sqlite_master, in the order SQLite returns them.
    std::vector<std::string> GetTableNames();
    // In memory: drops every table of the calling thread's database. A file: closes the pool and
    // deletes the file with its journal (and its note of own writes); the next use creates an
    // empty file. Raises std::runtime_error "Cannot delete file; access violation?" when the file
    // stays.
    void Wipe();

    class ScopedTransaction;

private:
    template <typename Value>
    static void BindArgument(sqlite3x::sqlite3_command& command, int index, const Value& value);
    std::shared_ptr<sqlite3x::sqlite3_connection> OpenConnection();
    void DeleteDatabaseFiles();

    std::string path_;
    std::shared_ptr<sqlite3x::WriterQueue> writers_; // of the current path
    std::shared_ptr<sqlite3x::OwnWrites> ownWrites_; // of the current path, when followed
    SqliteConnectionPool pool_;
    std::recursive_mutex databaseMutex_; // guards path_ and the opening of connections
};

// Begins "begin immediate;" on the calling thread's connection and holds that connection until
// it ends. Not committed, it rolls back. Made while the connection is already in a transaction,
// it joins that one: its Commit and its end do nothing, and the outer transaction alone commits
// or rolls back. A begin that fails (busy time-out, I/O error) raises database_error.
class SqliteDatabase::ScopedTransaction {
public:
    explicit ScopedTransaction(SqliteDatabase& database);
    ~ScopedTransaction();
    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;

    void Commit();

private:
    std::shared_ptr<sqlite3x::sqlite3_connection> connection_;
    std::unique_ptr<sqlite3x::sqlite3_transaction> transaction_; // null once committed or joined
};

template <typename... Values>
int SqliteDatabase::ExecuteWithArgs(std::string_view sql, const Values&... values)
{
    static_assert(sizeof...(Values) > 0, "use Execute for a statement without values");
    std::shared_ptr<sqlite3x::sqlite3_connection> connection = GetConnection();
    sqlite3x::sqlite3_command command(*connection, sql);
    int index = 0;
    (BindArgument(command, ++index, values), ...);
    return command.executenonquery();
}

template <typename... Values>
int SqliteDatabase::ExecuteIntWithArgs(std::string_view sql, const Values&... values)
{
    static_assert(sizeof...(Values) > 0, "use ExecuteInt for a statement without values");
    std::shared_ptr<sqlite3x::sqlite3_connection> connection = GetConnection();
    sqlite3x::sqlite3_command command(*connection, sql);
    int index = 0;
    (BindArgument(command, ++index, values), ...);
    return command.executeint();
}

// Texts stay alive while the helper runs, so they are bound without a copy.
template <typename Value>
void SqliteDatabase::BindArgument(sqlite3x::sqlite3_command& command, int index, const Value& value)
{
    if constexpr (std::is_convertible_v<const Value&, std::string_view>)
        command.BindUncopied(index, std::string_view(value));
    else
        command.bind(index, value);
}

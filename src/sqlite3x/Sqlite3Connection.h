// One open SQLite database. Texts are UTF-8 in both directions; a file that another program made
// in UTF-16 opens and works as it is, because SQLite converts. New files get SQLite's default
// UTF-8 encoding.
//
// A connection, its commands and readers are used by one thread at a time (SqliteDatabase gives
// each thread its own). Every operation on a closed connection raises "database is not open".
//
// Writers: given a writer queue, the connection takes its turn before the first statement that
// writes and keeps it until its transaction is over. Another program holding the file is waited
// for by polling every quarter of a millisecond up to the busy time-out; then the statement
// fails with an error that names the file.
//
// Given the record of own writes (OwnWrites.h), the first change of each transaction writes a
// fresh stamp into the file first; a statement that changes rows outside a transaction runs in
// one of its own for it, committed once the statement is done (or rolled back when it fails), as
// SQLite would have committed it alone.
#pragma once

#include "sqlite3x/OwnWrites.h"
#include "sqlite3x/StatementCache.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_module;
struct sqlite3_stmt;
struct sqlite3_value;

namespace sqlite3x {

class WriterQueue;

class sqlite3_connection {
public:
    // Closed.
    sqlite3_connection();
    // Opens the file (see open).
    explicit sqlite3_connection(const std::string& path);
    ~sqlite3_connection();
    sqlite3_connection(const sqlite3_connection&) = delete;
    sqlite3_connection& operator=(const sqlite3_connection&) = delete;

    // Opens (creating when missing) the file, closing an open one first. Retries while the file
    // is busy (RetrySqliteOpen); failure: "unable to open database".
    void open(const std::string& path);
    void close();
    bool isopen() const { return database_ != nullptr; }

    // How long a statement waits for a lock that another connection holds, and how long it
    // waits for its turn in the writer queue.
    void setbusytimeout(int milliseconds);
    // The queue shared by the writers of this database in this process; none by default.
    void setwriterqueue(std::shared_ptr<WriterQueue> queue);
    // The record of this process's own commits to the file, which the connection keeps up to
    // date (OwnWrites.h); none by default.
    void setownwrites(std::shared_ptr<OwnWrites> ownWrites);
    // The file's change counter and stamp as stored now (zeros for a file still empty); none for
    // a database in memory, a file in WAL mode (whose counter stays behind its commits) or a file
    // that cannot be read. Read inside a transaction, it is that of the transaction's state.
    std::optional<FileState> filestate();
    // Inside a write transaction that has read all it must of the file: once it ends with no
    // other commit met, the file's state is known to the process whatever came before. The
    // transaction is stamped now, so that the state it vouches for is one no copy can hold.
    void vouchforfile();
    // Drops the pages the connection keeps of the file: a file overwritten in place with the same
    // counter (a copy put back) is read again from the disk.
    void forgetcachedpages();
    std::int64_t insertid();
    // Whether a transaction is open (SQLite is out of autocommit mode).
    bool intransaction();
    // Whether this connection holds the file's write lock (a transaction that began immediate or
    // has written).
    bool inwritetransaction();

    // Work that must wait until data is really stored, such as change notifications: outside a
    // transaction `committed` runs at once; inside one it runs right after the transaction
    // commits, however it was begun and ended (a guard, plain "BEGIN" and "COMMIT", an automatic
    // rollback), and `rolledBack` runs instead when it rolls back or the connection closes in
    // it. Errors of either are logged, not raised.
    void aftercommit(std::function<void()> committed, std::function<void()> rolledBack = {});

    // Prepares the first statement of the text, steps it once and returns sqlite3_changes.
    int executenonquery(std::string_view sql);
    // Column 0 of the first row; "nothing to read" when there is none.
    int executeint(std::string_view sql);

    // Whether sqlite_master names a table (or index, view, trigger) of that name; the name is
    // bound.
    bool tableexists(const std::string& name);
    int getuserversion();
    void setuserversion(int version);

    // The first `maximumBytes` bytes of a text (or BLOB) cell read through incremental blob access,
    // taken as text in the database's encoding up to its first zero character and returned as
    // UTF-8. A character cut by the limit is left out.
    std::string readblob(const std::string& database, const std::string& table,
                         const std::string& column, std::int64_t rowId, int maximumBytes);

    // Registers the SQL function split(text, separators, n): token n of the text cut at every
    // separator character, empty tokens dropped; the empty text when there is no token n.
    void registersplit();
    // Registers a deterministic SQL function of UTF-8 texts under the name, taking `arguments`
    // arguments.
    using ScalarFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
    void registerfunction(const std::string& name, int arguments, ScalarFunction function);
    // Makes a virtual-table module known under the name, once for the connection: registering
    // it again would replace it under the statements the connection keeps prepared. The module
    // must outlive the connection.
    void registermodule(const std::string& name, const sqlite3_module* module);

private:
    friend class sqlite3_command;
    friend class sqlite3_reader;
    enum class Ending { none, committed, rolledBack };

    sqlite3* handle(); // raises "database is not open" when closed
    std::string TextFromBlobBytes(std::string bytes);
    std::string FileName();

    // Around each step of a statement: the writer's turn is taken before a statement that
    // writes, and given back (with the after-commit work run) once the transaction is over.
    void beforestep(sqlite3_stmt* statement);
    // `raise`: a failed commit of a statement's own transaction is raised, else logged.
    void afterstep(bool raise = true);
    // The error of a failed step; a lock that stayed busy is named as such.
    [[noreturn]] void throwsteperror(int result);
    bool HasActiveWrite();
    void TakeTurn();
    void StampTransaction();
    void BeginOwnTransaction(sqlite3_stmt* statement);
    int StepOwn(sqlite3_stmt*& statement, const char* sql);
    void EndOwnTransaction(bool raise);
    void EndTransaction(Ending ending);
    // What OwnWrites must know of a commit made in the writer's turn.
    void NoteCommitStart();
    void EndOwnWrite(bool committedInTurn);
    std::optional<std::int64_t> DataVersion();
    std::optional<unsigned> PagerVersion();
    static int OnBusy(void* connection, int attempts);
    static int OnCommit(void* connection);
    static void OnRollback(void* connection);

    sqlite3* database_ = nullptr;
    StatementCache statements_;
    std::vector<std::pair<std::function<void()>, std::function<void()>>> afterTransaction_;
    Ending ending_ = Ending::none; // set by SQLite's hooks, acted on after the step
    std::shared_ptr<WriterQueue> writers_;
    std::set<std::string> modules_; // registered by registermodule
    bool holdsTurn_ = false;
    std::shared_ptr<OwnWrites> ownWrites_;
    std::optional<FileState> stateBefore_;       // of the commit in the turn
    std::optional<unsigned> pagerVersionBefore_; // read with it
    bool vouched_ = false;
    bool stamped_ = false;        // the transaction wrote its stamp
    bool ownTransaction_ = false; // begun for one statement outside a transaction
    // Prepared at their first use, finalized at close.
    sqlite3_stmt* dataVersion_ = nullptr;
    sqlite3_stmt* beginOwn_ = nullptr;
    sqlite3_stmt* commitOwn_ = nullptr;
    sqlite3_stmt* rollbackOwn_ = nullptr;
    std::chrono::milliseconds busyTimeout_{0};
    std::chrono::steady_clock::time_point busySince_;
};

} // namespace sqlite3x

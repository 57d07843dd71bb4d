#include "sqlite3x/Sqlite3Connection.h"

#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/RetrySqliteOpen.h"
#include "sqlite3x/SplitFunction.h"
#include "sqlite3x/OwnWrites.h"
#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/WriterQueue.h"

#include "utility/runtime/LastError.h"
#include "utility/log/Log.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <thread>
#include <utility>

namespace sqlite3x {

namespace {

sqlite3* OpenFile(const std::string& path)
{
    sqlite3* database = nullptr;
    int result =
        sqlite3_open_v2(path.c_str(), &database,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result == SQLITE_OK)
        return database;
    int systemError = database ? sqlite3_system_errno(database) : 0;
    sqlite3_close(database);
    throw database_error("unable to open database", systemError);
}

// The length of the text up to its first zero byte, less a multi-byte character cut at the end.
std::size_t Utf8TextLength(const std::string& bytes)
{
    std::size_t length = std::min(bytes.find('\0'), bytes.size());
    std::size_t start = length;
    while (start > 0 && length - start < 4) {
        auto byte = static_cast<unsigned char>(bytes[--start]);
        if ((byte & 0xC0) == 0x80)
            continue; // continuation byte: keep looking for the lead byte
        std::size_t needed = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        return length - start < needed ? start : length;
    }
    return length;
}

// The same for UTF-16 in the given byte order: up to the first zero unit, less a cut pair.
std::size_t Utf16TextLength(const std::string& bytes, bool littleEndian)
{
    auto unitAt = [&](std::size_t offset) {
        auto low = static_cast<unsigned char>(bytes[offset + (littleEndian ? 0 : 1)]);
        auto high = static_cast<unsigned char>(bytes[offset + (littleEndian ? 1 : 0)]);
        return static_cast<unsigned>(high << 8 | low);
    };
    std::size_t length = 0;
    while (length + 1 < bytes.size() && unitAt(length) != 0)
        length += 2;
    if (length >= 2 && (unitAt(length - 2) & 0xFC00) == 0xD800)
        length -= 2; // a high surrogate whose partner was cut off
    return length;
}

// Returns a leased statement to the cache whatever happens.
class LeaseGuard {
public:
    LeaseGuard(StatementCache& cache, StatementCache::Lease lease) : cache_(cache), lease_(lease) {}
    ~LeaseGuard() { cache_.Release(lease_); }
    LeaseGuard(const LeaseGuard&) = delete;
    LeaseGuard& operator=(const LeaseGuard&) = delete;

private:
    StatementCache& cache_;
    StatementCache::Lease lease_;
};

} // namespace

sqlite3_connection::sqlite3_connection() = default;

sqlite3_connection::sqlite3_connection(const std::string& path)
{
    open(path);
}

sqlite3_connection::~sqlite3_connection()
{
    close();
}

void sqlite3_connection::open(const std::string& path)
{
    close();
    if (path.empty()) // SQLite would open a private temporary file that vanishes on close
        throw database_error("unable to open database");
    try {
        database_ = RetrySqliteOpen([&] { return OpenFile(path); });
        sqlite3_commit_hook(database_, &OnCommit, this);
        sqlite3_rollback_hook(database_, &OnRollback, this);
    } catch (const database_error& error) {
        // SQLite's own text says little ("unable to open database"); the log keeps the cause.
        WriteLog(LogLevel::Error, "Cannot open the database \"%s\": %s (%s)", path.c_str(),
                 error.what(), SystemErrorText(error.systemerror()).c_str());
        throw;
    }
}

void sqlite3_connection::close()
{
    if (!database_)
        return;
    bool inTransaction = sqlite3_get_autocommit(database_) == 0;
    statements_.Clear();
    for (sqlite3_stmt** statement : {&dataVersion_, &beginOwn_, &commitOwn_, &rollbackOwn_}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    // close_v2 keeps the handle alive until a statement still held by a command is finalized.
    sqlite3_close_v2(database_);
    database_ = nullptr;
    ownTransaction_ = false;
    if (inTransaction || holdsTurn_ || !afterTransaction_.empty())
        EndTransaction(Ending::rolledBack); // closing in a transaction rolls it back
}

sqlite3* sqlite3_connection::handle()
{
    if (!database_)
        throw database_error("database is not open");
    return database_;
}

void sqlite3_connection::setbusytimeout(int milliseconds)
{
    sqlite3* database = handle();
    busyTimeout_ = std::chrono::milliseconds(std::max(milliseconds, 0));
    if (sqlite3_busy_handler(database, milliseconds > 0 ? &OnBusy : nullptr, this) != SQLITE_OK)
        throw database_error(database);
}

void sqlite3_connection::setwriterqueue(std::shared_ptr<WriterQueue> queue)
{
    writers_ = std::move(queue);
}

// SQLite's own handler sleeps longer and longer (up to 100 ms) between attempts, so a writer of
// another process that commits and begins again at once kept the lock for many seconds. Short
// polls catch the moments between its transactions.
int sqlite3_connection::OnBusy(void* connection, int attempts)
{
    auto* self = static_cast<sqlite3_connection*>(connection);
    auto now = std::chrono::steady_clock::now();
    if (attempts == 0)
        self->busySince_ = now;
    if (now - self->busySince_ >= self->busyTimeout_)
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(250));
    return 1;
}

void sqlite3_connection::setownwrites(std::shared_ptr<OwnWrites> ownWrites)
{
    ownWrites_ = std::move(ownWrites);
}

// Through SQLite's own file handle: a descriptor of our own, once closed, would drop the locks
// SQLite holds on the file.
std::optional<FileState> sqlite3_connection::filestate()
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods)
        return std::nullopt;
    unsigned char header[72] = {};
    const int result = file->pMethods->xRead(file, header, sizeof header, 0);
    if (result != SQLITE_OK && result != SQLITE_IOERR_SHORT_READ) // short: an empty file, zeros
        return std::nullopt;
    if (header[18] == 2) // a file in WAL mode counts its commits in the log, not here
        return std::nullopt;
    const auto at = [&header](std::size_t offset) {
        return std::uint32_t{header[offset]} << 24 | std::uint32_t{header[offset + 1]} << 16 |
               std::uint32_t{header[offset + 2]} << 8 | std::uint32_t{header[offset + 3]};
    };
    return FileState{at(24), at(68)};
}

void sqlite3_connection::vouchforfile()
{
    vouched_ = true;
    if (ownWrites_ && !stamped_ && inwritetransaction())
        StampTransaction();
}

void sqlite3_connection::forgetcachedpages()
{
    sqlite3_db_release_memory(handle());
}

// Not through a command: its step would come back here, into the turn's bookkeeping. Its read
// takes the file's shared lock, at which the pager looks for commits of other connections.
std::optional<std::int64_t> sqlite3_connection::DataVersion()
{
    if (!dataVersion_ && sqlite3_prepare_v2(database_, "PRAGMA data_version;", -1, &dataVersion_,
                                            nullptr) != SQLITE_OK)
        return std::nullopt;
    std::optional<std::int64_t> version;
    if (sqlite3_step(dataVersion_) == SQLITE_ROW)
        version = sqlite3_column_int64(dataVersion_, 0);
    sqlite3_reset(dataVersion_);
    return version;
}

// The pager's count of the changes it saw: one more at each commit of this connection, and at
// each later taking of the lock that finds the file changed by another.
std::optional<unsigned> sqlite3_connection::PagerVersion()
{
    unsigned version = 0;
    if (sqlite3_file_control(database_, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return std::nullopt;
    return version;
}

// Inside the commit, before SQLite writes: the connection holds the file's lock since its
// transaction began, so the counter is the one that transaction started from.
void sqlite3_connection::NoteCommitStart()
{
    if (!ownWrites_)
        return;
    stateBefore_ = filestate();
    pagerVersionBefore_ = PagerVersion();
}

// After the commit: the counter, then a taking of the lock, which shows any commit of another
// connection since ours as a second step of the pager's count. A commit outside the turn (of a
// transaction that could not take it) is not followed: the next reader checks.
void sqlite3_connection::EndOwnWrite(bool committedInTurn)
{
    const bool vouched = std::exchange(vouched_, false);
    const bool stamped = std::exchange(stamped_, false);
    const std::optional<FileState> before = std::exchange(stateBefore_, std::nullopt);
    const std::optional<unsigned> pagerBefore = std::exchange(pagerVersionBefore_, std::nullopt);
    if (!committedInTurn || !ownWrites_ || !database_ || !before || !pagerBefore)
        return;
    const std::optional<FileState> after = filestate();
    if (after && DataVersion() && PagerVersion() == *pagerBefore + 1)
        ownWrites_->Advance(*before, *after, stamped, vouched);
}

std::int64_t sqlite3_connection::insertid()
{
    return sqlite3_last_insert_rowid(handle());
}

bool sqlite3_connection::intransaction()
{
    return sqlite3_get_autocommit(handle()) == 0;
}

bool sqlite3_connection::inwritetransaction()
{
    return sqlite3_txn_state(handle(), "main") == SQLITE_TXN_WRITE;
}

namespace {

void RunLoggingErrors(const std::function<void()>& work)
{
    if (!work)
        return;
    try {
        work();
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Error, "Work after a transaction failed: %s", error.what());
    } catch (...) {
        WriteLog(LogLevel::Error, "Work after a transaction failed with an unknown error.");
    }
}

} // namespace

void sqlite3_connection::aftercommit(std::function<void()> committed,
                                     std::function<void()> rolledBack)
{
    if (!intransaction()) {
        RunLoggingErrors(committed);
        return;
    }
    afterTransaction_.emplace_back(std::move(committed), std::move(rolledBack));
}

// The hooks run inside SQLite, where the connection must not be used: they only note how the
// transaction ends, and afterstep acts on it.
int sqlite3_connection::OnCommit(void* connection)
{
    auto* self = static_cast<sqlite3_connection*>(connection);
    self->ending_ = Ending::committed;
    self->NoteCommitStart();
    return 0;
}

void sqlite3_connection::OnRollback(void* connection)
{
    static_cast<sqlite3_connection*>(connection)->ending_ = Ending::rolledBack;
}

void sqlite3_connection::beforestep(sqlite3_stmt* statement)
{
    if (sqlite3_stmt_busy(statement) || sqlite3_stmt_readonly(statement))
        return;
    if (writers_ && !holdsTurn_)
        TakeTurn();
    if (ownWrites_ && !stamped_) {
        if (sqlite3_get_autocommit(database_))
            BeginOwnTransaction(statement);
        if (!sqlite3_get_autocommit(database_))
            StampTransaction();
    }
}

void sqlite3_connection::TakeTurn()
{
    if (!sqlite3_get_autocommit(database_)) {
        // A transaction begun without the turn (a plain "BEGIN" holding a read lock): waiting
        // for the holder, who may wait for that read lock to go, could only end in the time-out.
        holdsTurn_ = writers_->TryAcquire();
        return;
    }
    if (!writers_->Acquire(busyTimeout_))
        throw database_error(SQLITE_BUSY, "The database \"" + FileName() +
                                              "\" stayed busy with other changes of this "
                                              "program for " +
                                              std::to_string(busyTimeout_.count() / 1000) +
                                              " seconds; the change was not made.");
    holdsTurn_ = true;
}

namespace {

// Whether SQLite can run the statement inside a transaction as it would alone: a change of rows
// or of the schema. Transaction control, PRAGMAs (a change of the journal mode among them) and
// VACUUM stay alone, and such a commit carries no stamp: it costs a check, never a missed one.
bool RunsInsideATransaction(sqlite3_stmt* statement)
{
    const char* sql = sqlite3_sql(statement);
    if (!sql)
        return false;
    while (*sql == ' ' || *sql == '\t' || *sql == '\r' || *sql == '\n')
        ++sql;
    std::string word;
    while (std::isalpha(static_cast<unsigned char>(*sql)))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(*sql++)));
    for (const char* changing : {"INSERT", "UPDATE", "DELETE", "REPLACE", "CREATE", "DROP",
                                 "ALTER", "WITH"})
        if (word == changing)
            return true;
    return false;
}

} // namespace

// The statements of a statement's own transaction are prepared at their first use: parsed anew
// each time, they took a third of a one-row commit. Stepped here, not through a command, whose
// step would come back into the turn's bookkeeping.
int sqlite3_connection::StepOwn(sqlite3_stmt*& statement, const char* sql)
{
    if (!statement && sqlite3_prepare_v2(database_, sql, -1, &statement, nullptr) != SQLITE_OK)
        return sqlite3_errcode(database_);
    const int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    return result == SQLITE_DONE ? SQLITE_OK : result;
}

// The statement's own transaction takes the file's lock as its first step would have, and fails
// as that step would.
void sqlite3_connection::BeginOwnTransaction(sqlite3_stmt* statement)
{
    if (!RunsInsideATransaction(statement))
        return;
    const int result = StepOwn(beginOwn_, "BEGIN IMMEDIATE;");
    if (result != SQLITE_OK)
        throwsteperror(result);
    ownTransaction_ = true;
}

// Through SQLite alone, not a command: its step would come back here. The header's page is written
// at every commit anyway; the stamp adds a statement. Where it cannot be written, the commit
// moves nothing (OwnWrites::Advance).
void sqlite3_connection::StampTransaction()
{
    const std::string stamp =
        "PRAGMA application_id=" +
        std::to_string(static_cast<std::int32_t>(ownWrites_->NewStamp())) + ";";
    stamped_ = sqlite3_exec(database_, stamp.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

void sqlite3_connection::afterstep(bool raise)
{
    if (!database_ || (!holdsTurn_ && ending_ == Ending::none && !ownTransaction_))
        return;
    if (ownTransaction_ && !HasActiveWrite())
        EndOwnTransaction(raise);
    if (!sqlite3_get_autocommit(database_) || HasActiveWrite())
        return; // the transaction goes on
    // Back in autocommit without a commit: a statement that failed before it changed anything.
    EndTransaction(ending_ == Ending::committed ? Ending::committed : Ending::rolledBack);
}

// A commit that fails leaves nothing changed, as the statement alone would have.
void sqlite3_connection::EndOwnTransaction(bool raise)
{
    ownTransaction_ = false;
    if (StepOwn(commitOwn_, "COMMIT;") == SQLITE_OK)
        return;
    const database_error error(database_);
    StepOwn(rollbackOwn_, "ROLLBACK;");
    if (!raise) {
        WriteLog(LogLevel::Error, "A change of \"%s\" was not stored: %s", FileName().c_str(),
                 error.what());
        return;
    }
    EndTransaction(Ending::rolledBack);
    throw error;
}

void sqlite3_connection::throwsteperror(int result)
{
    sqlite3* database = handle();
    database_error error =
        (result & 0xFF) == SQLITE_BUSY
            ? database_error(SQLITE_BUSY, "The database \"" + FileName() +
                                              "\" stayed locked by another connection for " +
                                              std::to_string(busyTimeout_.count() / 1000) +
                                              " seconds; the statement was not run.")
            : database_error(database);
    if (std::exchange(ownTransaction_, false))
        StepOwn(rollbackOwn_, "ROLLBACK;");
    afterstep();
    throw error;
}

bool sqlite3_connection::HasActiveWrite()
{
    for (sqlite3_stmt* statement = sqlite3_next_stmt(database_, nullptr); statement;
         statement = sqlite3_next_stmt(database_, statement))
        if (sqlite3_stmt_busy(statement) && !sqlite3_stmt_readonly(statement))
            return true;
    return false;
}

// The turn goes back before the waiting work runs, which may itself write.
void sqlite3_connection::EndTransaction(Ending ending)
{
    ending_ = Ending::none;
    EndOwnWrite(ending == Ending::committed && holdsTurn_);
    if (holdsTurn_) {
        holdsTurn_ = false;
        writers_->Release();
    }
    auto pending = std::move(afterTransaction_);
    afterTransaction_.clear();
    for (const auto& [onCommit, onRollback] : pending)
        RunLoggingErrors(ending == Ending::committed ? onCommit : onRollback);
}

std::string sqlite3_connection::FileName()
{
    const char* name = database_ ? sqlite3_db_filename(database_, "main") : nullptr;
    return name && *name ? name : ":memory:";
}

int sqlite3_connection::executenonquery(std::string_view sql)
{
    sqlite3_command command(*this, sql);
    return command.executenonquery();
}

int sqlite3_connection::executeint(std::string_view sql)
{
    sqlite3_command command(*this, sql);
    return command.executeint();
}

bool sqlite3_connection::tableexists(const std::string& name)
{
    sqlite3_command command(*this, "select count (*) from sqlite_master where name = ?;");
    command.bind(1, name);
    return command.executeint() > 0;
}

int sqlite3_connection::getuserversion()
{
    return executeint("PRAGMA user_version;");
}

void sqlite3_connection::setuserversion(int version)
{
    executenonquery("PRAGMA user_version=" + std::to_string(version) + ";");
}

std::string sqlite3_connection::readblob(const std::string& database, const std::string& table,
                                         const std::string& column, std::int64_t rowId,
                                         int maximumBytes)
{
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(handle(), database.c_str(), table.c_str(), column.c_str(), rowId, 0,
                          &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        throw database_error("Unable to open blob field for reading.");
    }
    int count = std::clamp(maximumBytes, 0, sqlite3_blob_bytes(blob));
    std::string bytes(static_cast<std::size_t>(count), '\0');
    int result = sqlite3_blob_read(blob, bytes.data(), count, 0);
    sqlite3_blob_close(blob);
    if (result != SQLITE_OK)
        throw database_error("Unable to read blob field.");
    return TextFromBlobBytes(std::move(bytes));
}

// The raw bytes of a text cell are in the file's encoding: UTF-8 in our files, UTF-16 in files
// of the Windows program. SQLite converts UTF-16 when it is handed in as a bound value.
std::string sqlite3_connection::TextFromBlobBytes(std::string bytes)
{
    sqlite3_command encodingQuery(*this, "PRAGMA encoding;");
    std::string encoding = encodingQuery.executestring();
    if (encoding == "UTF-8") {
        bytes.resize(Utf8TextLength(bytes));
        return bytes;
    }
    bool littleEndian = encoding == "UTF-16le";
    std::size_t length = Utf16TextLength(bytes, littleEndian);

    sqlite3* database = handle();
    StatementCache::Lease lease = statements_.Acquire(database, "SELECT ?;");
    LeaseGuard guard(statements_, lease);
    if (sqlite3_bind_text64(lease.statement, 1, bytes.data(), length, SQLITE_TRANSIENT,
                            littleEndian ? SQLITE_UTF16LE : SQLITE_UTF16BE) != SQLITE_OK ||
        sqlite3_step(lease.statement) != SQLITE_ROW)
        throw database_error(database);
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(lease.statement, 0));
    return text ? std::string(text,
                              static_cast<std::size_t>(sqlite3_column_bytes(lease.statement, 0)))
                : std::string();
}

void sqlite3_connection::registermodule(const std::string& name, const sqlite3_module* module)
{
    if (modules_.contains(name))
        return;
    if (sqlite3_create_module_v2(handle(), name.c_str(), module, nullptr, nullptr) != SQLITE_OK)
        throw database_error(handle());
    modules_.insert(name);
}

void sqlite3_connection::registersplit()
{
    if (sqlite3_create_function(handle(), "split", 3, SQLITE_UTF8, nullptr, &SqlSplitFunction,
                                nullptr, nullptr) != SQLITE_OK)
        throw database_error("unable to register user function");
}

void sqlite3_connection::registerfunction(const std::string& name, int arguments,
                                          ScalarFunction function)
{
    if (sqlite3_create_function(handle(), name.c_str(), arguments,
                                SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, function, nullptr,
                                nullptr) != SQLITE_OK)
        throw database_error("unable to register user function");
}

} // namespace sqlite3x

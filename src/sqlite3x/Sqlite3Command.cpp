/*
 * Runs one SQL statement on a statement leased from the connection's cache. The constructor takes
 * the lease and the destructor returns it; in between, parameters are bound and one of the execute
 * methods steps the statement through a sqlite3_reader. Every binding result passes through
 * CheckBinding, which turns a refusal into a database_error.
 */
#include "sqlite3x/Sqlite3Command.h"

#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/Sqlite3Connection.h"
#include "sqlite3x/Sqlite3Reader.h"

#include <sqlite3.h>

#include <cstddef>

namespace sqlite3x {

namespace {

[[noreturn]] void ThrowNothingToRead()
{
    throw database_error("nothing to read");
}

} // namespace

// When the connection is not open, handle() throws before anything is leased; the destructor then
// does not run, so there is no lease to return.
sqlite3_command::sqlite3_command(sqlite3_connection& connection, std::string_view sql)
    : connection_(connection), lease_(connection.statements_.Acquire(connection.handle(), sql))
{
    statement_ = lease_.statement;
}

sqlite3_command::~sqlite3_command()
{
    connection_.statements_.Release(lease_);
}

void sqlite3_command::bind(int index, int value)
{
    CheckBinding(sqlite3_bind_int(statement_, index, value));
}

void sqlite3_command::bind(int index, std::int64_t value)
{
    CheckBinding(sqlite3_bind_int64(statement_, index, value));
}

void sqlite3_command::bind(int index, std::string_view value)
{
    CheckBinding(sqlite3_bind_text64(statement_, index, value.data(), value.size(),
                                     SQLITE_TRANSIENT, SQLITE_UTF8));
}

void sqlite3_command::BindUncopied(int index, std::string_view value)
{
    // SQLITE_STATIC makes SQLite keep the caller's pointer instead of a copy of the text.
    CheckBinding(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_STATIC,
                                     SQLITE_UTF8));
}

void sqlite3_command::BindPointer(int index, void* pointer, const char* type)
{
    // With no destructor given, SQLite never frees the pointer: it stays the caller's. The type
    // should be a string literal, as SQLite keeps no copy of it.
    CheckBinding(sqlite3_bind_pointer(statement_, index, pointer, type, nullptr));
}

void sqlite3_command::CheckBinding(int result)
{
    if (result == SQLITE_OK)
        return;
    if (!statement_) // a text without a statement has no parameters
        throw database_error(sqlite3_errstr(SQLITE_RANGE));
    throw database_error(sqlite3_db_handle(statement_));
}

sqlite3_reader sqlite3_command::executereader()
{
    return sqlite3_reader(*this);
}

int sqlite3_command::executenonquery()
{
    sqlite3_reader reader = executereader();
    reader.read();
    reader.close();
    // SQLite sets this count only for INSERT, UPDATE and DELETE; after another statement, such as
    // CREATE TABLE, it is still that of an earlier change.
    return sqlite3_changes(connection_.handle());
}

int sqlite3_command::executeint()
{
    sqlite3_reader reader = executereader();
    // A query such as "select count (*)" yields a row even when nothing matches, so it gives 0
    // here and does not throw.
    if (!reader.read())
        ThrowNothingToRead();
    return reader.getint(0);
}

std::int64_t sqlite3_command::executeint64()
{
    sqlite3_reader reader = executereader();
    if (!reader.read())
        ThrowNothingToRead();
    return reader.getint64(0);
}

std::string sqlite3_command::executestring()
{
    sqlite3_reader reader = executereader();
    if (!reader.read())
        ThrowNothingToRead();
    return reader.getstring(0);
}

} // namespace sqlite3x

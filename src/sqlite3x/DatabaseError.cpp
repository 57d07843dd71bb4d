#include "sqlite3x/DatabaseError.h"

#include "utility/log/DebugTrace.h"

#include <sqlite3.h>

namespace sqlite3x {

namespace {

// SQLite's texts for a file that is no database, or a damaged one, do not say which file; the
// person who has to put it right needs its path.
std::string ConnectionMessage(sqlite3* connection)
{
    if (!connection)
        return "database is not open";
    std::string message = sqlite3_errmsg(connection);
    const int code = sqlite3_errcode(connection) & 0xFF;
    const char* file = sqlite3_db_filename(connection, "main");
    if ((code == SQLITE_NOTADB || code == SQLITE_CORRUPT) && file && *file)
        message = "The database \"" + std::string(file) + "\" cannot be read: " + message + ".";
    return message;
}

} // namespace

database_error::database_error(const std::string& message, int systemError)
    : std::runtime_error(message), code_(LayerErrorCode), systemError_(systemError)
{
}

database_error::database_error(int code, const std::string& message)
    : std::runtime_error(message), code_(code), systemError_(0)
{
}

database_error::database_error(sqlite3* connection)
    : std::runtime_error(ConnectionMessage(connection)),
      code_(connection ? sqlite3_errcode(connection) : LayerErrorCode),
      systemError_(connection ? sqlite3_system_errno(connection) : 0)
{
    DebugTraceLocation();
    DebugTrace("%s\n", what());
}

} // namespace sqlite3x

#include "sqlite3x/DatabaseError.h"

#include "utility/log/DebugTrace.h"

#include <sqlite3.h>

namespace sqlite3x {

namespace {

std::string ConnectionMessage(sqlite3* connection)
{
    return connection ? sqlite3_errmsg(connection) : "database is not open";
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

#include "sqlite3x/Sqlite3Transaction.h"

#include "sqlite3x/Sqlite3Connection.h"

#include "utility/log/Log.h"

#include <exception>

namespace sqlite3x {

sqlite3_transaction::sqlite3_transaction(sqlite3_connection& connection, bool start)
    : connection_(connection)
{
    if (start)
        begin();
}

sqlite3_transaction::~sqlite3_transaction()
{
    if (!inTransaction_)
        return;
    try {
        rollback();
    } catch (const std::exception& error) {
        // SQLite has usually rolled back already (the connection closed, or an I/O error ended
        // the transaction); a destructor must not throw, so the reason goes to the log.
        WriteLog(LogLevel::Warning, "Rolling back a transaction failed: %s", error.what());
    }
}

void sqlite3_transaction::begin()
{
    connection_.executenonquery("begin immediate;");
    inTransaction_ = true;
}

void sqlite3_transaction::commit()
{
    connection_.executenonquery("commit;");
    inTransaction_ = false;
}

// Whatever the rollback statement says, the transaction is over: SQLite ends it on its own after
// the errors that make a rollback fail. The connection runs the waiting work either way.
void sqlite3_transaction::rollback()
{
    inTransaction_ = false;
    connection_.executenonquery("rollback;");
}

} // namespace sqlite3x

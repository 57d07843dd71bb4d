#include "sqlite3x/Sqlite3Transaction.h"

#include "sqlite3x/Sqlite3Connection.h"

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
    } catch (const std::exception&) {
        // A log line belongs here once the log exists. SQLite has usually rolled back already
        // (the connection closed, or an I/O error ended the transaction).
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

void sqlite3_transaction::rollback()
{
    connection_.executenonquery("rollback;");
    inTransaction_ = false;
}

} // namespace sqlite3x

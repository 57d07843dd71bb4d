// A read transaction on one connection: a plain "begin;", which takes only a shared lock at the
// first read, so the reads in it see one state of the file without waiting for the writers' turn
// or holding it. Made while the connection is already in a transaction, it does nothing. Nothing
// in it may write: the shared lock would have to grow under other writers.
#pragma once

#include "sqlite3x/Sqlite3Connection.h"

#include <exception>

namespace sqlite3x {

class sqlite3_read_transaction {
public:
    explicit sqlite3_read_transaction(sqlite3_connection& connection)
        : connection_(connection), began_(!connection.intransaction())
    {
        if (began_)
            connection_.executenonquery("BEGIN;");
    }
    ~sqlite3_read_transaction()
    {
        if (!began_)
            return;
        try {
            connection_.executenonquery(std::uncaught_exceptions() > 0 ? "ROLLBACK;" : "COMMIT;");
        } catch (...) {
            // Nothing was written: ending a read cannot lose anything.
        }
    }
    sqlite3_read_transaction(const sqlite3_read_transaction&) = delete;
    sqlite3_read_transaction& operator=(const sqlite3_read_transaction&) = delete;

private:
    sqlite3_connection& connection_;
    bool began_;
};

} // namespace sqlite3x

// A transaction guard on one connection. Transactions begin with "begin immediate;", which takes
// the file's reserved lock at once, so two writers queue at the start instead of failing at the
// first write. The guard rolls back when it ends while still in its transaction.
#pragma once

namespace sqlite3x {

class sqlite3_connection;

class sqlite3_transaction {
public:
    // Begins at once when `start` is true.
    explicit sqlite3_transaction(sqlite3_connection& connection, bool start = true);
    // Rolls back when still in the transaction; an error of that rollback is not raised.
    ~sqlite3_transaction();
    sqlite3_transaction(const sqlite3_transaction&) = delete;
    sqlite3_transaction& operator=(const sqlite3_transaction&) = delete;

    // Each changes the guard's state only after its statement succeeded: a failed commit leaves
    // the guard in its transaction, and its end rolls back.
    void begin();
    void commit();
    void rollback();

private:
    sqlite3_connection& connection_;
    bool inTransaction_ = false;
};

} // namespace sqlite3x

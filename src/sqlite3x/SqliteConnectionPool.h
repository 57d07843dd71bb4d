// The connections of one SqliteDatabase: one per thread. The pool holds each connection until
// CloseAll drops them, the pool ends, or the thread that owns a connection ends; a connection
// that a user still holds (a running statement, a transaction guard) closes when that user lets
// go. Short-lived threads therefore leave no open file behind.
#pragma once

#include "sqlite3x/Sqlite3Connection.h"

#include <memory>

class SqliteConnectionPool {
public:
    SqliteConnectionPool();
    ~SqliteConnectionPool();
    SqliteConnectionPool(const SqliteConnectionPool&) = delete;
    SqliteConnectionPool& operator=(const SqliteConnectionPool&) = delete;

    // The calling thread's connection, null when it has none.
    std::shared_ptr<sqlite3x::sqlite3_connection> Find() const;
    // Makes the connection the calling thread's, in place of any earlier one.
    void Add(std::shared_ptr<sqlite3x::sqlite3_connection> connection);
    // Drops every connection; each thread's next use opens a new one.
    void CloseAll();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Writers of one database and the work they leave for after the commit.
#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/Sqlite3Connection.h"
#include "sqlite3x/SqliteDatabase.h"

#include "support/ForkedHolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Events = std::vector<std::string>;

namespace {

std::filesystem::path NewDatabasePath(const std::string& name)
{
    return testsupport::MakeScratchFolder(name) / (name + ".db3");
}

} // namespace

// The queue of work was run only by a transaction guard, so a removal inside a plain BEGIN ...
// COMMIT was announced during some later, unrelated statement.
TEST(SqliteWriters, AfterCommitWorkRunsWhenTheTransactionEndsHoweverItEnds)
{
    sqlite3x::sqlite3_connection connection(NewDatabasePath("aftercommit").string());
    connection.executenonquery("CREATE TABLE t (n INTEGER UNIQUE);");
    Events events;
    auto queue = [&](const std::string& name) {
        connection.aftercommit([&events, name] { events.push_back("committed " + name); },
                               [&events, name] { events.push_back("rolled back " + name); });
    };

    connection.executenonquery("BEGIN;");
    connection.executenonquery("INSERT INTO t VALUES (1);");
    queue("plain commit");
    EXPECT_EQ(events, Events{});
    connection.executenonquery("COMMIT;");
    EXPECT_EQ(events, Events{"committed plain commit"});

    connection.executenonquery("BEGIN;");
    queue("plain rollback");
    connection.executenonquery("ROLLBACK;");
    connection.executenonquery("INSERT INTO t VALUES (2);");
    EXPECT_EQ(events, (Events{"committed plain commit", "rolled back plain rollback"}));

    connection.executenonquery("BEGIN;");
    queue("automatic rollback");
    EXPECT_THROW(connection.executenonquery("INSERT OR ROLLBACK INTO t VALUES (1);"),
                 sqlite3x::database_error);
    EXPECT_FALSE(connection.intransaction());
    EXPECT_EQ(events.back(), "rolled back automatic rollback");

    queue("outside a transaction");
    EXPECT_EQ(events.back(), "committed outside a transaction");

    connection.executenonquery("BEGIN;");
    queue("closed");
    connection.close();
    EXPECT_EQ(events.back(), "rolled back closed");
    EXPECT_EQ(events.size(), 5u);
}


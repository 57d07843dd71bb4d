// Writers of one database: their turns, their time-outs and the work they leave for after the
// commit.
#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/Sqlite3Connection.h"
#include "sqlite3x/SqliteDatabase.h"
#include "sqlite3x/WriterQueue.h"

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

// The name is used twice: "turns" gives the file turns.db3 in the folder made for "turns".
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
    // Each call queues a pair of callbacks of which one should run. The name is copied into both
    // because they may run long after this call has returned and its argument is gone.
    auto queue = [&](const std::string& name) {
        connection.aftercommit([&events, name] { events.push_back("committed " + name); },
                               [&events, name] { events.push_back("rolled back " + name); });
    };

    connection.executenonquery("BEGIN;");
    connection.executenonquery("INSERT INTO t VALUES (1);");
    queue("plain commit");
    // The row is already inserted, but the transaction is still open, so nothing may be announced
    // yet.
    EXPECT_EQ(events, Events{});
    connection.executenonquery("COMMIT;");
    EXPECT_EQ(events, Events{"committed plain commit"});

    connection.executenonquery("BEGIN;");
    queue("plain rollback");
    connection.executenonquery("ROLLBACK;");
    // An unrelated statement that commits on its own. The work of the rolled back transaction must
    // have been told "rolled back" and must not be picked up by this commit.
    connection.executenonquery("INSERT INTO t VALUES (2);");
    EXPECT_EQ(events, (Events{"committed plain commit", "rolled back plain rollback"}));

    connection.executenonquery("BEGIN;");
    queue("automatic rollback");
    // The value 1 is in the table since the first transaction, so the UNIQUE rule fails and OR
    // ROLLBACK makes SQLite end the whole transaction itself. No ROLLBACK statement is run here,
    // yet the queued work must still hear of it.
    EXPECT_THROW(connection.executenonquery("INSERT OR ROLLBACK INTO t VALUES (1);"),
                 sqlite3x::database_error);
    EXPECT_FALSE(connection.intransaction());
    EXPECT_EQ(events.back(), "rolled back automatic rollback");

    // With no transaction open there is no end to wait for: the first callback runs before
    // aftercommit returns.
    queue("outside a transaction");
    EXPECT_EQ(events.back(), "committed outside a transaction");

    connection.executenonquery("BEGIN;");
    queue("closed");
    // SQLite discards an open transaction when its connection closes. Five pairs were queued in
    // this test, so the count of 5 below shows that none ran twice and none ran both its
    // callbacks.
    connection.close();
    EXPECT_EQ(events.back(), "rolled back closed");
    EXPECT_EQ(events.size(), 5u);
}

TEST(SqliteWriters, TheQueueServesWritersInTheOrderTheyCameAndSkipsThoseWhoGaveUp)
{
    sqlite3x::WriterQueue queue;
    // The test itself takes the turn first, so every writer started below has to queue.
    ASSERT_TRUE(queue.TryAcquire());
    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::thread> waiters;
    // Polls until the queue has the wanted length. After 60 seconds it returns false, so a writer
    // that never arrives fails the test instead of hanging it.
    auto waitingAre = [&queue](std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (queue.WaitingCount() != count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return queue.WaitingCount() == count;
    };
    for (int waiter = 1; waiter <= 3; ++waiter) {
        // The number is captured by value, since the loop changes its variable while the thread
        // still runs.
        waiters.emplace_back([&, waiter] {
            // Bounded only against a hang: the holder lets go once all three wait.
            EXPECT_TRUE(queue.Acquire(120s));
            {
                // The number is recorded before Release, while this writer still has the turn, so
                // the list shows the order of the turns and not the order in which the threads
                // were scheduled.
                std::lock_guard lock(orderMutex);
                order.push_back(waiter);
            }
            queue.Release();
        });
        // Each waits in the queue before the next comes.
        EXPECT_TRUE(waitingAre(waiter)) << "writer " << waiter << " does not wait in the queue";
        // With writer 1 waiting, the test asks for a second turn while it holds the first. The
        // count goes from 1 to 2 and back to 1 after 10 ms. If the abandoned place stayed, writer
        // 2 would make the count 3 and the wait for 2 would fail.
        if (waiter == 1) {
            EXPECT_FALSE(queue.Acquire(10ms)) << "it gives up when its time runs out";
            EXPECT_EQ(queue.WaitingCount(), 1u) << "one that gave up waits no more";
            EXPECT_FALSE(queue.TryAcquire());
        }
    }
    // One release starts the chain: writer 1 gets the turn, and each writer's own Release lets the
    // next one in.
    queue.Release();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.WaitingCount(), 0u);
    EXPECT_TRUE(queue.TryAcquire());
}

// Two threads committing back to back: neither waits for more than the transaction ahead of it
// (SQLite's busy handler let one of them be overtaken for many seconds).
TEST(SqliteWriters, BusyThreadsTakeTurnsAndLoseNothing)
{
    SqliteDatabase database(NewDatabasePath("turns"));
    database.Execute("CREATE TABLE t (thread INTEGER, n INTEGER);");
    constexpr int transactions = 300;
    // One element for each thread, written by that thread alone and read after the joins, so it
    // needs no lock.
    std::chrono::microseconds longest[2] = {};
    std::vector<std::thread> writers;
    for (int thread = 0; thread < 2; ++thread) {
        writers.emplace_back([&, thread] {
            for (int n = 0; n < transactions; ++n) {
                // The clock starts before the transaction is opened, so the time spent waiting for
                // the turn is measured too.
                auto started = std::chrono::steady_clock::now();
                SqliteDatabase::ScopedTransaction transaction(database);
                database.ExecuteWithArgs("INSERT INTO t VALUES (?, ?);", thread, n);
                transaction.Commit();
                longest[thread] = std::max(longest[thread],
                                           std::chrono::duration_cast<std::chrono::microseconds>(
                                               std::chrono::steady_clock::now() - started));
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
    // Two threads with 300 commits of one row each must leave 600 rows. The longest times are
    // printed but not checked.
    EXPECT_EQ(database.ExecuteInt("SELECT COUNT(*) FROM t;"), 2 * transactions);
    for (int thread = 0; thread < 2; ++thread)
        std::cout << "longest transaction of thread " << thread << ": "
                  << longest[thread].count() / 1000.0 << " ms\n";
}

TEST(SqliteWriters, AWriterGivesUpAfterItsTimeOutWithAnErrorNamingTheFile)
{
    auto path = NewDatabasePath("timeout");
    SqliteDatabase database(path);
    database.Execute("CREATE TABLE t (n INTEGER);");
    // Tries one write from a thread of its own while somebody else holds the database. The
    // time-out is set inside that thread, on the connection it gets there. The error is caught
    // there as well, because an exception that leaves a thread's function ends the whole program.
    auto expectBusy = [&](const char* behind) {
        std::thread waiter([&] {
            database.GetConnection()->setbusytimeout(100);
            try {
                database.Execute("INSERT INTO t VALUES (1);");
                ADD_FAILURE() << behind << ": written";
            } catch (const sqlite3x::database_error& error) {
                EXPECT_EQ(error.code(), SQLITE_BUSY) << behind;
                EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos)
                    << behind << ": " << error.what();
            }
        });
        waiter.join();
    };
    {
        // The block ends this transaction before the child process below asks for the write lock.
        SqliteDatabase::ScopedTransaction holder(database); // a writer of this process
        expectBusy("another thread");
    }
    // "begin immediate" takes SQLite's write lock at once, without waiting for a first write. The
    // connection is returned with its transaction open, so the lock lasts as long as the
    // connection is kept.
    HoldingChild otherProgram([&] {
        auto other = std::make_unique<sqlite3x::sqlite3_connection>(path.string());
        other->executenonquery("begin immediate;");
        return other;
    });
    ASSERT_TRUE(otherProgram.Holds());
    expectBusy("another program");
    otherProgram.Release();
    // The lock is free again, so this write succeeds. A count of 1 shows that neither refused
    // INSERT left a row behind.
    database.Execute("INSERT INTO t VALUES (2);");
    EXPECT_EQ(database.ExecuteInt("SELECT COUNT(*) FROM t;"), 1);
}

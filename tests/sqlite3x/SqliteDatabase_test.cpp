/*
 * Tests a database object that is shared between threads. A thread gets its own connection on
 * first use and keeps it until the thread ends or the path changes. Statements run on the calling
 * thread's connection, so a ScopedTransaction covers what its own thread executes while the guard
 * lives, and a guard opened inside another joins it. Several tests therefore start a second thread
 * to get a second connection, and hold a shared pointer to see when a connection is really let go.
 */
#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Connection.h"
#include "sqlite3x/SqliteDatabase.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Connection = std::shared_ptr<sqlite3x::sqlite3_connection>;

namespace {

std::filesystem::path NewDatabasePath(const std::string& name)
{
    return testsupport::MakeScratchFolder(name) / (name + ".db3");
}

// Runs `work` on a thread of its own and waits for it.
template <typename Work> void OnOtherThread(Work&& work)
{
    std::thread thread(std::forward<Work>(work));
    // Waiting here keeps the caller's captured locals valid for the thread, and the thread's own
    // cleanup at exit is finished when this returns.
    thread.join();
}

// Counts this process's open descriptors through /proc, which exists on Linux. The listing itself
// holds one open and is counted too, so compare two results rather than relying on a single one.
std::size_t OpenFileCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Runs on the calling thread's connection, so inside a transaction it also counts that thread's
// uncommitted rows.
int CountRows(SqliteDatabase& database)
{
    return database.ExecuteInt("SELECT COUNT(*) FROM t;");
}

} // namespace

TEST(SqliteDatabase, EachThreadHasItsOwnConnectionAndKeepsIt)
{
    SqliteDatabase database(NewDatabasePath("per-thread"));
    Connection mine = database.GetConnection();
    EXPECT_EQ(database.GetConnection(), mine);
    // Declared outside the thread so that both connections are alive when compared; otherwise a
    // new one could reuse the address of a closed one.
    Connection other;
    OnOtherThread([&] {
        other = database.GetConnection();
        EXPECT_EQ(database.GetConnection(), other);
    });
    EXPECT_NE(other, mine);
}

TEST(SqliteDatabase, CreatesTheFoldersOfTheFile)
{
    // Neither "a" nor "b" exists yet, so two levels of folders have to be made.
    auto path = testsupport::MakeScratchFolder("folders") / "a" / "b" / "file.db3";
    SqliteDatabase database(path);
    database.Execute("CREATE TABLE t (n INTEGER);");
    EXPECT_TRUE(std::filesystem::exists(path));
    // A database without a path may be constructed; the error comes with the first request for a
    // connection.
    SqliteDatabase unnamed;
    EXPECT_THROW(unnamed.GetConnection(), sqlite3x::database_error);
}

TEST(SqliteDatabase, NewPathOpensTheNewFileWhileAHeldConnectionKeepsTheOld)
{
    auto oldPath = NewDatabasePath("old");
    auto newPath = NewDatabasePath("new");
    SqliteDatabase database(oldPath);
    database.Execute("CREATE TABLE t (n INTEGER);");

    // A weak pointer watches the connection without keeping it open.
    std::weak_ptr<sqlite3x::sqlite3_connection> heldElsewhere;
    std::thread holder;
    std::atomic<bool> holding{false}, pathChanged{false};
    holder = std::thread([&] {
        Connection connection = database.GetConnection();
        heldElsewhere = connection;
        // Set after the connection was fetched, so the path changes while the thread already holds
        // one for the old file.
        holding = true;
        while (!pathChanged)
            std::this_thread::sleep_for(1ms);
        connection->executenonquery("INSERT INTO t VALUES (1);"); // still the old file
    });
    while (!holding)
        std::this_thread::sleep_for(1ms);
    database.SetPath(newPath);
    pathChanged = true;
    // The holder's pointer and its thread are gone after the join, so the check for expiry below
    // cannot run too early.
    holder.join();

    EXPECT_TRUE(heldElsewhere.expired()) << "closed when its holder let go";
    EXPECT_FALSE(database.GetConnection()->tableexists("t")) << "the new file is empty";
    database.SetPath(oldPath);
    // The one row was inserted after the path had changed, yet it is found in the old file.
    EXPECT_EQ(CountRows(database), 1);
}

TEST(SqliteDatabase, ThreadsThatEndCloseTheirConnections)
{
    SqliteDatabase database(NewDatabasePath("short-lived"));
    database.Execute("CREATE TABLE t (n INTEGER);");
    // Taken after Execute has opened this thread's connection, so that connection is part of both
    // counts and any difference comes from the short-lived threads.
    std::size_t before = OpenFileCount();
    for (int round = 0; round < 40; ++round) {
        OnOtherThread([&] { database.ExecuteWithArgs("INSERT INTO t VALUES (?);", round); });
    }
    EXPECT_EQ(OpenFileCount(), before);
    EXPECT_EQ(CountRows(database), 40);

    // A connection that the thread handed out outlives the thread; the pool keeps nothing.
    Connection kept;
    OnOtherThread([&] { kept = database.GetConnection(); });
    // The thread has ended, so `kept` must be the only owner; a count of 2 would mean that the
    // pool still holds the connection.
    EXPECT_EQ(kept.use_count(), 1);
}

TEST(SqliteDatabase, ExecuteWithArgsBindsEachValueCombination)
{
    // Each in-memory connection is a database of its own, so this works because the whole test
    // stays on one thread.
    SqliteDatabase database(":memory:");
    // Columns b and c have no declared type, so SQLite stores their values with the type they were
    // bound with.
    database.Execute("CREATE TABLE t (a TEXT, b, c);");
    EXPECT_EQ(database.ExecuteWithArgs("INSERT INTO t (a) VALUES (?);", std::string("one")), 1);
    database.ExecuteWithArgs("INSERT INTO t (a, b) VALUES (?, ?);", "two", std::string("2"));
    database.ExecuteWithArgs("INSERT INTO t VALUES (?, ?, ?);", "three", 3, 33);
    // The quote in the value would break SQL built by pasting; the count for c below finds it
    // unchanged.
    database.ExecuteWithArgs("INSERT INTO t VALUES (?, ?, ?);", "four", 4, std::string("x'4"));
    // 2 to the power of 40 does not fit in a 32-bit int, so a value narrowed on the way would not
    // be found again below.
    database.ExecuteWithArgs("INSERT INTO t (b) VALUES (?);", std::int64_t{1} << 40);

    EXPECT_EQ(database.ExecuteIntWithArgs("SELECT COUNT(*) FROM t WHERE a = ? OR a = ?;", "one",
                                          std::string("two")),
              2);
    EXPECT_EQ(database.ExecuteIntWithArgs("SELECT c FROM t WHERE a = ?;", "three"), 33);
    EXPECT_EQ(database.ExecuteIntWithArgs("SELECT COUNT(*) FROM t WHERE c = ?;", "x'4"), 1);
    EXPECT_EQ(
        database.ExecuteIntWithArgs("SELECT COUNT(*) FROM t WHERE b = ?;", std::int64_t{1} << 40),
        1);
    EXPECT_THROW(database.ExecuteIntWithArgs("SELECT a FROM t WHERE a = ?;", "none"),
                 sqlite3x::database_error);
}

TEST(SqliteDatabase, WipeEmptiesMemoryAndDeletesFiles)
{
    SqliteDatabase memory(":memory:");
    // The name with a space must be quoted when the table is dropped. AUTOINCREMENT makes SQLite
    // add its own sqlite_sequence table, which cannot be dropped, so the count below leaves out
    // names starting with "sqlite".
    memory.Execute("CREATE TABLE `odd name` (id INTEGER PRIMARY KEY AUTOINCREMENT);");
    memory.Execute("CREATE TABLE plain (n INTEGER);");
    memory.Execute("INSERT INTO `odd name` DEFAULT VALUES;");
    Connection connection = memory.GetConnection();
    memory.Wipe();
    // An in-memory database vanishes with its connection, so wiping has to empty it in place for
    // holders of the connection to go on using it.
    EXPECT_EQ(memory.GetConnection(), connection) << "the connection stays open";
    EXPECT_EQ(memory.ExecuteInt("SELECT COUNT(*) FROM sqlite_master WHERE name NOT LIKE "
                                "'sqlite%';"),
              0);

    auto path = NewDatabasePath("wipe");
    SqliteDatabase file(path);
    file.Execute("CREATE TABLE t (n INTEGER);");
    file.Wipe();
    // Checked before the next GetConnection(), because that call creates the file anew.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(file.GetConnection()->tableexists("t"));
    EXPECT_TRUE(std::filesystem::exists(path)) << "the next use creates an empty file";
}

TEST(SqliteDatabase, GuardCommitsOrRollsBack)
{
    SqliteDatabase database(NewDatabasePath("guard"));
    database.Execute("CREATE TABLE t (n INTEGER);");
    {
        SqliteDatabase::ScopedTransaction transaction(database);
        database.Execute("INSERT INTO t VALUES (1);");
        transaction.Commit();
        transaction.Commit(); // a second commit does nothing
    }
    {
        SqliteDatabase::ScopedTransaction transaction(database);
        // No Commit() follows, so the row with 2 is rolled back and the count below stays at 1.
        database.Execute("INSERT INTO t VALUES (2);");
    }
    EXPECT_EQ(CountRows(database), 1);
}

TEST(SqliteDatabase, NestedGuardJoinsTheOuterTransaction)
{
    SqliteDatabase database(NewDatabasePath("nested"));
    database.Execute("CREATE TABLE t (n INTEGER);");
    {
        SqliteDatabase::ScopedTransaction outer(database);
        database.Execute("INSERT INTO t VALUES (1);");
        {
            SqliteDatabase::ScopedTransaction inner(database);
            database.Execute("INSERT INTO t VALUES (2);");
            inner.Commit();
        }
        EXPECT_TRUE(database.GetConnection()->intransaction()) << "inner commit ended nothing";
        {
            // This inner guard ends without Commit(). It does not own the transaction, so row 3
            // stays, and the outer guard alone decides about all three rows.
            SqliteDatabase::ScopedTransaction inner(database);
            database.Execute("INSERT INTO t VALUES (3);");
        }
        EXPECT_TRUE(database.GetConnection()->intransaction()) << "inner end rolled back nothing";
        EXPECT_EQ(CountRows(database), 3);
    }
    EXPECT_EQ(CountRows(database), 0) << "the outer rollback undid the inner statements";
}

TEST(SqliteDatabase, GuardRaisesWhenTheDatabaseStaysBusy)
{
    auto path = NewDatabasePath("busy");
    SqliteDatabase database(path);
    database.Execute("CREATE TABLE t (n INTEGER);");
    // Opened directly, because asking `database` on this thread would return the same connection
    // again and there would be no rival for the lock.
    sqlite3x::sqlite3_connection other(path.string());
    // "begin immediate" takes the write lock at once, without waiting for a first write.
    other.executenonquery("begin immediate;");

    // Shortens the wait to 50 ms to keep the test quick. The setting belongs to this thread's
    // connection, which is the one the guard uses.
    database.GetConnection()->setbusytimeout(50);
    try {
        // The error has to come from the constructor, so the guard must ask for the write lock
        // when it begins; a plain deferred begin would succeed here and fail at the first write.
        SqliteDatabase::ScopedTransaction transaction(database);
        FAIL() << "the guard began without the lock";
    } catch (const sqlite3x::database_error& error) {
        EXPECT_EQ(error.code(), SQLITE_BUSY);
    }
    EXPECT_FALSE(database.GetConnection()->intransaction());
    other.executenonquery("rollback;");
}

TEST(SqliteDatabase, TransactionDoesNotIncludeAnotherThreadsStatements)
{
    SqliteDatabase database(NewDatabasePath("isolation"));
    database.Execute("CREATE TABLE t (n INTEGER);");
    // Declared outside the block so that it is joined after the rollback. Joining inside would
    // wait for a thread that itself waits for this transaction.
    std::thread writer;
    {
        SqliteDatabase::ScopedTransaction transaction(database);
        database.Execute("INSERT INTO t VALUES (1);");
        // The other thread's insert waits for this transaction and stays after its rollback.
        writer = std::thread([&] { database.Execute("INSERT INTO t VALUES (2);"); });
        // Gives the writer time to run into the lock. If it starts later, its insert simply
        // follows the rollback and the result is the same.
        std::this_thread::sleep_for(100ms);
    }
    writer.join();
    EXPECT_EQ(CountRows(database), 1);
    EXPECT_EQ(database.ExecuteInt("SELECT n FROM t;"), 2);
}

TEST(SqliteDatabase, GetTableNamesAndDropTable)
{
    SqliteDatabase database(":memory:");
    database.Execute("CREATE TABLE first (n INTEGER);");
    // A doubled backtick inside backticks stands for one, so the table is really named a`b.
    database.Execute("CREATE TABLE `a``b` (n INTEGER);");
    EXPECT_EQ(database.GetTableNames(), (std::vector<std::string>{"first", "a`b"}));
    // Takes the plain name as GetTableNames returns it, so the quoting is DropTable's task.
    // Dropping a table that does not exist is no error.
    database.DropTable("a`b");
    database.DropTable("missing");
    EXPECT_EQ(database.GetTableNames(), (std::vector<std::string>{"first"}));
}

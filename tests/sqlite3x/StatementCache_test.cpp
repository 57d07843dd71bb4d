/*
 * Checks how the statement cache lends, keeps and drops prepared statements, using an in-memory
 * SQLite database opened anew for each test. The tests compare statement pointers to tell a reused
 * statement from a new one. Every lease goes back to the cache before the test ends, since the
 * fixture closes the database afterwards.
 */
#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/StatementCache.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

using sqlite3x::StatementCache;

class StatementCacheTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &database_), SQLITE_OK); }
    // sqlite3_close returns SQLITE_BUSY while a prepared statement is left. The caches are locals
    // of the tests, so they are gone by now.
    void TearDown() override { EXPECT_EQ(sqlite3_close(database_), SQLITE_OK) << "a leak"; }

    sqlite3* database_ = nullptr;
};

TEST_F(StatementCacheTest, ReusesIdleStatementsAndLeasesEachToOneUser)
{
    StatementCache cache;
    auto first = cache.Acquire(database_, "SELECT 1;");
    auto concurrent = cache.Acquire(database_, "SELECT 1;");
    EXPECT_NE(first.statement, concurrent.statement);
    EXPECT_EQ(concurrent.slot, nullptr) << "a second user gets a statement that is not kept";
    cache.Release(concurrent);
    cache.Release(first);

    auto again = cache.Acquire(database_, "SELECT 1;");
    EXPECT_EQ(again.statement, first.statement);
    cache.Release(again);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_THROW(cache.Acquire(database_, "SELEC 1;"), sqlite3x::database_error);
}

TEST_F(StatementCacheTest, KeepsAtMostItsCapacityDroppingTheLeastRecentlyUsed)
{
    StatementCache cache(3);
    auto use = [&](const std::string& sql) {
        auto lease = cache.Acquire(database_, sql);
        auto statement = lease.statement;
        cache.Release(lease);
        return statement;
    };
    sqlite3_stmt* one = use("SELECT 1;");
    use("SELECT 2;");
    use("SELECT 3;");
    // From oldest to newest the order is now 2, 3, 1, so statement 4 pushes out 2. Dropping by
    // first use would have lost 1.
    use("SELECT 1;"); // now 2 is the oldest
    use("SELECT 4;");
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(use("SELECT 1;"), one);

    auto held = cache.Acquire(database_, "SELECT 4;");
    cache.Clear(); // the held statement is finalized when it comes back
    EXPECT_EQ(cache.size(), 0u);
    cache.Release(held);
}

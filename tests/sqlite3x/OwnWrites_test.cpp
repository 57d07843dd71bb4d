// A database file's own writes told from another program's: every way this process commits
// (a transaction, one statement alone, a transaction that changes nothing, from another thread)
// keeps the file's state known, in this run and the next; a commit through a connection that does
// not follow the file (as another program's) makes it unknown until a transaction vouches for it,
// and so does a copy of the file put back, whatever its counter.
#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/OwnWrites.h"
#include "sqlite3x/SqliteDatabase.h"

#include "support/SqliteScript.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace {

std::filesystem::path NewDatabasePath()
{
    return testsupport::MakeScratchFolder("ownwrites") / "own.db3";
}

// Whether the database's record knows the file as it is now.
bool Known(SqliteDatabase& database)
{
    auto connection = database.GetConnection();
    connection->executeint("SELECT COUNT(*) FROM sqlite_master;"); // the counter as SQLite sees it
    return database.GetOwnWrites()->IsKnown(connection->filestate().value());
}

std::unique_ptr<SqliteDatabase> Follow(const std::filesystem::path& path)
{
    auto database = std::make_unique<SqliteDatabase>(path);
    database->FollowOwnWrites();
    return database;
}

void Vouch(SqliteDatabase& database)
{
    SqliteDatabase::ScopedTransaction transaction(database);
    database.Execute("UPDATE t SET v = v;");
    database.GetConnection()->vouchforfile();
    transaction.Commit();
}

TEST(OwnWrites, OwnCommitsKeepTheFileKnownAndOthersMakeItUnknown)
{
    const std::filesystem::path path = NewDatabasePath();
    auto database = Follow(path);
    database->Execute("CREATE TABLE t (v INTEGER);");
    Vouch(*database); // a file without a note of an earlier run starts unknown
    ASSERT_TRUE(Known(*database));

    const struct {
        const char* name;
        std::function<void(SqliteDatabase&)> write;
    } ownWrites[] = {
        {"one statement", [](SqliteDatabase& d) { d.Execute("INSERT INTO t VALUES (1);"); }},
        {"a transaction",
         [](SqliteDatabase& d) {
             SqliteDatabase::ScopedTransaction transaction(d);
             d.Execute("INSERT INTO t VALUES (2);");
             d.Execute("INSERT INTO t VALUES (3);");
             transaction.Commit();
         }},
        {"a transaction that changes nothing",
         [](SqliteDatabase& d) {
             SqliteDatabase::ScopedTransaction transaction(d);
             d.Execute("DELETE FROM t WHERE v < 0;");
             transaction.Commit();
         }},
        {"a rolled back transaction",
         [](SqliteDatabase& d) {
             SqliteDatabase::ScopedTransaction transaction(d);
             d.Execute("INSERT INTO t VALUES (4);");
         }},
        {"another thread",
         [](SqliteDatabase& d) {
             std::thread([&d] { d.Execute("INSERT INTO t VALUES (5);"); }).join();
         }},
        {"one statement that fails",
         [](SqliteDatabase& d) {
             // Its first row is written before its second fails.
             EXPECT_THROW(d.Execute("INSERT INTO t SELECT 6 UNION ALL SELECT "
                                    "abs(-9223372036854775808);"),
                          sqlite3x::database_error);
             EXPECT_FALSE(d.GetConnection()->intransaction());
         }}};
    for (const auto& own : ownWrites) {
        own.write(*database);
        EXPECT_TRUE(Known(*database)) << own.name;
    }
    EXPECT_EQ(database->ExecuteInt("SELECT COUNT(*) FROM t;"), 4);

    // The next run reads the note; another program's commit, with this one running or not, is
    // told until a vouching transaction.
    database = Follow(path);
    EXPECT_TRUE(Known(*database));
    testsupport::CreateDatabaseFromScript("INSERT INTO t VALUES (6);", path);
    EXPECT_FALSE(Known(*database));
    database->Execute("INSERT INTO t VALUES (7);"); // an own write does not hide it
    EXPECT_FALSE(Known(*database));
    database.reset();
    database = Follow(path);
    EXPECT_FALSE(Known(*database));
    Vouch(*database);
    EXPECT_TRUE(Known(*database));

    database.reset();
    testsupport::CreateDatabaseFromScript("INSERT INTO t VALUES (8);", path);
    database = Follow(path);
    EXPECT_FALSE(Known(*database));
}

// A copy of the file taken while it was known, put back over it in place (cp) or in its place as
// another file (a restore, after which the stores reopen), is not taken for the file the process
// left: also where the copy was changed once by another program while the process committed once,
// so that its counter is the one the process remembers, and where it is the very state the
// process knew, in another file.
TEST(OwnWrites, ACopyPutBackIsUnknownWhateverItsCounter)
{
    const struct {
        const char* name;
        bool changed; // one commit by the process, one by another program on the copy
        bool inPlace;
    } cases[] = {
        {"changed, put back in place", true, true},
        {"changed, restored as another file", true, false},
        {"unchanged, restored as another file", false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path path = NewDatabasePath();
        const std::filesystem::path copy = path.string() + ".copy";
        auto database = Follow(path);
        database->Execute("CREATE TABLE t (v INTEGER);");
        Vouch(*database);
        std::filesystem::copy_file(path, copy);
        if (test.changed) {
            database->Execute("INSERT INTO t VALUES (1);");
            testsupport::CreateDatabaseFromScript("INSERT INTO t VALUES (2);", copy);
        }
        ASSERT_TRUE(Known(*database));
        const std::uint32_t counter = database->GetConnection()->filestate().value().counter;
        if (test.inPlace) {
            testsupport::WriteFileBytes(path, testsupport::ReadFileBytes(copy));
        } else {
            database->CloseAllConnections();
            std::filesystem::rename(copy, path);
            database->FollowOwnWrites();
        }
        EXPECT_EQ(database->GetConnection()->filestate().value().counter, counter);
        EXPECT_FALSE(Known(*database));
    }
}

// A file put in the place of the one noted (a restore) is not taken for it, even where its
// counter happens to be the same.
TEST(OwnWrites, AnotherFileInThePlaceIsUnknown)
{
    const std::filesystem::path path = NewDatabasePath();
    const std::filesystem::path copy = path.string() + ".copy";
    {
        auto database = Follow(path);
        database->Execute("CREATE TABLE t (v INTEGER);");
        Vouch(*database);
        database->CloseAllConnections();
        std::filesystem::copy_file(path, copy);
        ASSERT_TRUE(Known(*database));
    }
    std::filesystem::rename(copy, path);
    auto database = Follow(path);
    EXPECT_FALSE(Known(*database));
}

} // namespace

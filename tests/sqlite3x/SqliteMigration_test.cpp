/*
 * Tests schema upgrades made of numbered scripts. The file's user version records how many scripts
 * were applied, and Upgrade runs the ones between that version and the target, with -1 meaning the
 * latest. The scripts of ThreeStepSchema insert 0, 1 and 2 into the table "steps", and StepsRun
 * reads them back, so the list shows which scripts ran and in what order. A failed or refused
 * upgrade must leave the data and the version as they were.
 */
#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "sqlite3x/SqliteDatabase.h"
#include "sqlite3x/SqliteMigration.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Three steps; each leaves a trace of the order in which it ran.
class ThreeStepSchema : public SqliteMigration {
public:
    // The default last script inserts two values, which works only once the line before it has
    // added the second column, so the lines of a script must run in order.
    explicit ThreeStepSchema(std::shared_ptr<sqlite3x::sqlite3_connection> connection,
                             std::string lastScript = "ALTER TABLE steps ADD COLUMN extra TEXT;\n"
                                                      "INSERT INTO steps VALUES (2, NULL);\n")
        : SqliteMigration(std::move(connection))
    {
        // The order of the AddScript calls sets the versions: the first script leads from 0 to 1,
        // the second to 2 and the third to 3.
        AddScript("CREATE TABLE steps (n INTEGER);\nINSERT INTO steps VALUES (0);");
        // Blank lines, a line of spaces and a Windows line end must not count as failing
        // statements.
        AddScript("\n\nINSERT INTO steps VALUES (1);\r\n   \n");
        AddScript(std::move(lastScript));
    }
};

std::filesystem::path NewDatabasePath(const std::string& name)
{
    return testsupport::MakeScratchFolder(name) / (name + ".db3");
}

std::vector<int> StepsRun(SqliteDatabase& database)
{
    auto connection = database.GetConnection();
    // A file that was never upgraded has no such table and gives an empty list instead of an
    // error.
    if (!connection->tableexists("steps"))
        return {};
    // Ordering by rowid gives the order of insertion; ordering by n would hide scripts run in the
    // wrong order.
    sqlite3x::sqlite3_command command(*connection, "SELECT n FROM steps ORDER BY rowid;");
    sqlite3x::sqlite3_reader reader = command.executereader();
    std::vector<int> steps;
    while (reader.read())
        steps.push_back(reader.getint(0));
    return steps;
}

} // namespace

TEST(SqliteMigration, AppliesTheMissingScriptsInOrderUpToTheTarget)
{
    struct Case {
        const char* name;
        int startVersion; // the file is first brought here
        int target;
        std::vector<int> steps;
        int version;
    };
    const Case cases[] = {
        {"new file, latest", 0, -1, {0, 1, 2}, 3},     {"new file, target 2", 0, 2, {0, 1}, 2},
        {"at version 2, latest", 2, -1, {0, 1, 2}, 3}, {"already latest", 3, -1, {0, 1, 2}, 3},
        {"target above latest", 0, 9, {0, 1, 2}, 3},
    };
    for (const Case& c : cases) {
        // The cases share one name, and each expects to start at version 0, so the scratch folder
        // must come back empty every time.
        SqliteDatabase database(NewDatabasePath("migrate"));
        auto connection = database.GetConnection();
        ThreeStepSchema schema(connection);
        if (c.startVersion > 0)
            schema.Upgrade(c.startVersion);
        EXPECT_EQ(schema.IsCurrent(), c.startVersion == 3) << c.name;
        // Starting at version 2, only the third script may run: repeating the first would fail
        // because the table exists. Target 9 stops at 3, the last script.
        schema.Upgrade(c.target);
        EXPECT_EQ(StepsRun(database), c.steps) << c.name;
        EXPECT_EQ(connection->getuserversion(), c.version) << c.name;
        EXPECT_EQ(schema.IsCurrent(), c.version == 3) << c.name;
        EXPECT_FALSE(connection->intransaction()) << c.name;
    }
}

TEST(SqliteMigration, RefusesAFileOfALaterVersionAndLeavesItUntouched)
{
    auto path = NewDatabasePath("later");
    {
        SqliteDatabase database(path);
        database.Execute("CREATE TABLE mine (n INTEGER);");
        // Version 4 is one more than the three scripts can produce. The block then closes the
        // database, so the bytes read next are its final state.
        database.GetConnection()->setuserversion(4);
    }
    const std::string before = testsupport::ReadFileBytes(path);

    // The refusal must not depend on the target: even 1, which is below the file's version, is an
    // error and not an upgrade with nothing to do.
    for (int target : {-1, 3, 1}) {
        SqliteDatabase database(path);
        ThreeStepSchema schema(database.GetConnection());
        EXPECT_FALSE(schema.IsCurrent());
        try {
            schema.Upgrade(target);
            ADD_FAILURE() << "accepted a later version, target " << target;
        } catch (const sqlite3x::database_error& error) {
            EXPECT_STREQ(error.what(), "Configuration created using a later version of this "
                                       "software. Please update the program to the latest "
                                       "version.");
            EXPECT_EQ(error.code(), sqlite3x::database_error::LayerErrorCode);
        }
    }
    // Comparing bytes also catches a write that leaves tables and version looking the same.
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
}

TEST(SqliteMigration, FailingScriptRollsBackEverything)
{
    SqliteDatabase database(NewDatabasePath("failing"));
    auto connection = database.GetConnection();
    ThreeStepSchema good(connection);
    // Stops at version 1 with a single row, 0, which is the state that the failed upgrade has to
    // restore.
    good.Upgrade(1);

    // The first line of the last script succeeds, the second fails.
    ThreeStepSchema broken(connection,
                           "INSERT INTO steps VALUES (2);\nINSERT INTO nowhere VALUES (1);");
    // One call runs scripts 2 and 3: it inserts 1, then 2, and fails on the missing table. Both
    // rows go, so the scripts of one upgrade share a single transaction.
    EXPECT_THROW(broken.Upgrade(-1), sqlite3x::database_error);
    EXPECT_EQ(connection->getuserversion(), 1);
    EXPECT_EQ(StepsRun(database), std::vector<int>{0}) << "script 1 and the good line undone";
    EXPECT_FALSE(connection->intransaction());
}

TEST(SqliteMigration, RefusesBadArguments)
{
    // A missing connection is refused when the schema is built, before any script could need it.
    EXPECT_THROW(ThreeStepSchema(nullptr), std::runtime_error);
    SqliteDatabase database(":memory:");
    ThreeStepSchema schema(database.GetConnection());
    // -1 is the one negative target with a meaning, so -2 is rejected, and the version stays 0.
    EXPECT_THROW(schema.Upgrade(-2), std::runtime_error);
    EXPECT_EQ(database.GetConnection()->getuserversion(), 0);
}

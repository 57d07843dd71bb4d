/*
 * Runs the SQLite wrapper classes against real SQLite, on scratch files or in memory. A connection
 * must be open before a command can be prepared on it. The command hands out readers that step its
 * statement, and a transaction guard brackets statements run directly on the connection. Errors
 * come from two sources that the tests keep apart: refusals by the layer itself carry
 * LayerErrorCode, while failures inside SQLite carry SQLite's own result code. ErrorText accepts
 * the first kind; tests of the second kind catch the exception themselves.
 */
#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Connection.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "sqlite3x/Sqlite3Transaction.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <string>

using sqlite3x::database_error;
using sqlite3x::sqlite3_command;
using sqlite3x::sqlite3_connection;
using sqlite3x::sqlite3_reader;
using sqlite3x::sqlite3_transaction;

namespace {

// The name serves as both scratch folder name and file stem, so "basic" gives basic.db3 in the
// folder made for "basic".
std::string NewDatabasePath(const std::string& name)
{
    return (testsupport::MakeScratchFolder(name) / (name + ".db3")).string();
}

// Runs `work` and returns the database_error's text, failing the test when none is raised.
std::string ErrorText(const std::function<void()>& work)
{
    try {
        work();
    } catch (const database_error& error) {
        // Checking the code here means each caller also proves that the layer raised the error,
        // not SQLite. EXPECT does not stop the function, so the text is still returned for
        // comparison.
        EXPECT_EQ(error.code(), database_error::LayerErrorCode) << error.what();
        return error.what();
    }
    // ADD_FAILURE is used because FAIL returns from the function without a value, which does not
    // compile in one that returns a string.
    ADD_FAILURE() << "no database_error";
    return {};
}

// SQLite cannot bind a table name as a parameter, so it is pasted into the SQL unquoted. Pass
// plain names that need no quoting.
int CountRows(sqlite3_connection& connection, const std::string& table)
{
    return connection.executeint("SELECT COUNT(*) FROM " + table + ";");
}

} // namespace

TEST(Sqlite3Connection, RunsStatementsAndReportsChangesAndRowIds)
{
    sqlite3_connection connection(NewDatabasePath("basic"));
    EXPECT_EQ(connection.executenonquery("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);"), 0);
    // Three rows in an empty table get the ids 1, 2 and 3, so insertid() is 3 below, and the
    // update with id > 1 then changes two of them.
    EXPECT_EQ(connection.executenonquery("INSERT INTO t (name) VALUES ('a'), ('b'), ('c');"), 3);
    EXPECT_EQ(connection.insertid(), 3);
    EXPECT_EQ(connection.executenonquery("UPDATE t SET name = 'x' WHERE id > 1;"), 2);
    // A query steps once and reports the change count of the last change.
    EXPECT_EQ(connection.executenonquery("SELECT name FROM t;"), 2);
    EXPECT_EQ(connection.executeint("SELECT COUNT(*) FROM t WHERE name = 'x';"), 2);
    // A query without a row raises an error instead of giving 0, so a caller can tell "no row"
    // from a stored zero.
    EXPECT_EQ(ErrorText([&] { connection.executeint("SELECT id FROM t WHERE id > 10;"); }),
              "nothing to read");

    sqlite3_command encoding(connection, "PRAGMA encoding;");
    EXPECT_EQ(encoding.executestring(), "UTF-8") << "new files are UTF-8";
}

TEST(Sqlite3Connection, ClosedConnectionRefusesEveryOperation)
{
    sqlite3_connection connection;
    // The last entry only constructs a command: its constructor needs the open connection, so the
    // refusal comes before anything is executed.
    const std::function<void()> operations[] = {
        [&] { connection.executenonquery("SELECT 1;"); },
        [&] { connection.executeint("SELECT 1;"); },
        [&] { connection.insertid(); },
        [&] { connection.setbusytimeout(10); },
        [&] { connection.tableexists("t"); },
        [&] { connection.getuserversion(); },
        [&] { connection.registersplit(); },
        [&] { connection.readblob("main", "t", "c", 1, 10); },
        [&] { sqlite3_command command(connection, "SELECT 1;"); },
    };
    for (const auto& operation : operations)
        EXPECT_EQ(ErrorText(operation), "database is not open");
}

TEST(Sqlite3Connection, OpenFailuresAreReported)
{
    auto folder = testsupport::MakeScratchFolder("open-failure");
    sqlite3_connection connection;
    // The folder itself exists but is not a database file, so SQLite cannot open it.
    EXPECT_EQ(ErrorText([&] { connection.open(folder.string()); }), "unable to open database");
    // The parent folder "missing" does not exist. Opening a connection does not create folders.
    EXPECT_EQ(ErrorText([&] { connection.open((folder / "missing" / "x.db3").string()); }),
              "unable to open database");
    EXPECT_EQ(ErrorText([&] { connection.open(""); }), "unable to open database")
        << "an empty path would give a temporary file that silently vanishes";
    // The same object went through three failed opens and must still report itself as closed, not
    // as half open.
    EXPECT_FALSE(connection.isopen());
}

TEST(Sqlite3Connection, SqliteFailuresCarrySqlitesMessageAndCode)
{
    sqlite3_connection connection(":memory:");
    connection.executenonquery("CREATE TABLE t (name TEXT UNIQUE);");
    connection.executenonquery("INSERT INTO t VALUES ('a');");
    try {
        connection.executenonquery("INSERT INTO t VALUES ('a');");
        FAIL() << "duplicate accepted";
    } catch (const database_error& error) {
        // This is the primary result code; the finer reason, a UNIQUE constraint, is looked for in
        // the message instead.
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT);
        EXPECT_NE(std::string(error.what()).find("UNIQUE"), std::string::npos) << error.what();
    }
    try {
        // The SQL is prepared in the constructor, so a syntax error surfaces here and not at the
        // first execute.
        sqlite3_command command(connection, "SELEC 1;");
        FAIL() << "bad SQL prepared";
    } catch (const database_error& error) {
        EXPECT_EQ(error.code(), SQLITE_ERROR);
    }
    // The statement that failed is usable again.
    EXPECT_EQ(connection.executenonquery("INSERT INTO t VALUES ('b');"), 1);
}

TEST(Sqlite3Connection, TableExistsBindsTheNameAndUserVersionRoundTrips)
{
    sqlite3_connection connection(":memory:");
    connection.executenonquery("CREATE TABLE members (id INTEGER);");
    EXPECT_TRUE(connection.tableexists("members"));
    EXPECT_FALSE(connection.tableexists("missing"));
    // Pasted into the query, this text would close the quote and add a condition that holds for
    // each row, so the lookup would find "members". Bound as a value it is just a name that no
    // table has.
    EXPECT_FALSE(connection.tableexists("x' or '1'='1"));

    // SQLite starts a new database at user version 0, so 0 also means that no version was ever
    // set.
    EXPECT_EQ(connection.getuserversion(), 0);
    connection.setuserversion(7);
    EXPECT_EQ(connection.getuserversion(), 7);
}

TEST(Sqlite3Reader, GettersCheckIndexAndStateAndReadNullAsEmpty)
{
    sqlite3_connection connection(":memory:");
    // 8589934592 is 2 to the power of 33, too large for a 32-bit int, so column 1 has to be read
    // with getint64.
    sqlite3_command command(connection, "SELECT 42, 8589934592, 'text', NULL AS absent;");
    sqlite3_reader reader = command.executereader();
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.getcolcount(), 4);
    EXPECT_EQ(reader.getint(0), 42);
    EXPECT_EQ(reader.getint64(1), 8589934592LL);
    EXPECT_EQ(reader.getstring(2), "text");
    // NULL reads as 0 and as the empty text, so these getters cannot tell a NULL cell from a
    // stored zero or empty text.
    EXPECT_EQ(reader.getint(3), 0);
    EXPECT_EQ(reader.getstring(3), "");
    EXPECT_EQ(reader.getcolname(3), "absent");
    // Four columns make 0 to 3 valid; 4 is the first index past the end and -1 the first below. A
    // bad index raises std::out_of_range, unlike a closed reader, which raises database_error.
    for (int index : {4, -1}) {
        EXPECT_THROW(reader.getint(index), std::out_of_range);
        EXPECT_THROW(reader.getstring(index), std::out_of_range);
        EXPECT_THROW(reader.getcolname(index), std::out_of_range);
    }
    // Running out of rows returns false and leaves the reader open; only after close() do its
    // calls raise errors.
    EXPECT_FALSE(reader.read());
    reader.close();
    EXPECT_EQ(ErrorText([&] { reader.read(); }), "reader is closed");
    EXPECT_EQ(ErrorText([&] { reader.getint(0); }), "reader is closed");
    EXPECT_EQ(ErrorText([&] { reader.getcolcount(); }), "reader is closed");
}

TEST(Sqlite3Reader, TextKeepsEmbeddedZerosAndNonAscii)
{
    sqlite3_connection connection(":memory:");
    // The explicit length 3 keeps the zero byte. Built from the bare literal, the string would end
    // after "a" and the test would prove nothing.
    const std::string text = std::string("a\0b", 3) + " Grüße 日本";
    sqlite3_command command(connection, "SELECT ?;");
    command.bind(1, text);
    // Equality needs both directions to work by length: binding or reading up to the first zero
    // would give just "a".
    EXPECT_EQ(command.executestring(), text);
}

TEST(Sqlite3Reader, StatementIsResetOnlyWhenTheLastReaderCloses)
{
    sqlite3_connection connection(":memory:");
    connection.executenonquery("CREATE TABLE t (n INTEGER);");
    connection.executenonquery("INSERT INTO t VALUES (1), (2), (3);");
    sqlite3_command command(connection, "SELECT n FROM t ORDER BY n;");
    // Readers of one command share its statement and therefore its position. The first reader
    // takes row 1, the second moves on to row 2, and the first then gets row 3.
    sqlite3_reader first = command.executereader();
    ASSERT_TRUE(first.read());
    EXPECT_EQ(first.getint(0), 1);
    {
        // The end of this block closes the second reader while the first is still open, so the
        // statement must keep its position.
        sqlite3_reader second = command.executereader();
        ASSERT_TRUE(second.read());
        EXPECT_EQ(second.getint(0), 2) << "both readers walk the one statement";
    }
    ASSERT_TRUE(first.read());
    EXPECT_EQ(first.getint(0), 3) << "closing the second reader did not reset the statement";
    // No reader is left after this close, so the statement is reset and the next reader starts at
    // row 1 again.
    first.close();
    sqlite3_reader again = command.executereader();
    ASSERT_TRUE(again.read());
    EXPECT_EQ(again.getint(0), 1) << "the last close reset it";
}

TEST(Sqlite3Command, CachedStatementsStartWithoutStaleBindings)
{
    sqlite3_connection connection(":memory:");
    connection.executenonquery("CREATE TABLE t (a TEXT, b INTEGER);");
    const char* insert = "INSERT INTO t VALUES (?, ?);";
    {
        sqlite3_command command(connection, insert);
        command.bind(1, "first");
        command.bind(2, 5);
        command.executenonquery();
        // Parameter 2 is not bound again and keeps its 5 from the first run, which is why two rows
        // have b = 5 below.
        command.bind(1, std::string("second")); // a command runs again with new bindings
        command.executenonquery();
    }
    {
        sqlite3_command command(connection, insert); // the same statement from the cache
        // Parameter 2 is left unbound on purpose. With cleared bindings it is stored as NULL; a
        // leftover 5 would make the counts below 0 and 3 instead of 1 and 2.
        command.bind(1, "third");
        command.executenonquery();
    }
    EXPECT_EQ(connection.executeint("SELECT COUNT(*) FROM t WHERE b IS NULL;"), 1);
    EXPECT_EQ(connection.executeint("SELECT COUNT(*) FROM t WHERE b = 5;"), 2);

    // The same text while the first command is still reading gets a statement of its own.
    sqlite3_command outer(connection, "SELECT a FROM t ORDER BY a;");
    // The reader stays open over the whole loop. If the inner command shared its statement, the
    // inner read would move or reset the outer one and the count of three rows would be wrong.
    sqlite3_reader outerReader = outer.executereader();
    int rows = 0;
    while (outerReader.read()) {
        sqlite3_command inner(connection, "SELECT a FROM t ORDER BY a;");
        EXPECT_EQ(inner.executestring(), "first");
        ++rows;
    }
    EXPECT_EQ(rows, 3);
    // The statement has no parameters at all, so SQLite rejects index 3.
    EXPECT_THROW(outer.bind(3, 1), database_error) << "parameter out of range";
}

TEST(Sqlite3Command, BlankTextRunsAsNothingAndCommandSurvivesClose)
{
    sqlite3_connection connection(":memory:");
    // SQLite compiles a lone comment to no statement at all; the layer treats that as success with
    // 0 changes.
    EXPECT_EQ(connection.executenonquery("  -- only a comment"), 0);
    sqlite3_command command(connection, "SELECT 1;");
    connection.close(); // the command's statement is finalized when the command ends
    EXPECT_FALSE(connection.isopen());
}

TEST(Sqlite3Transaction, RollsBackUnlessCommittedAndAfterAFailedCommit)
{
    sqlite3_connection connection(NewDatabasePath("transaction"));
    connection.executenonquery("PRAGMA foreign_keys = ON;");
    connection.executenonquery("CREATE TABLE parent (id INTEGER PRIMARY KEY);");
    // A deferred key lets the insert of an orphan succeed and raises the violation at commit,
    // which gives the test a commit that fails.
    connection.executenonquery("CREATE TABLE child (parent_id INTEGER REFERENCES parent (id) "
                               "DEFERRABLE INITIALLY DEFERRED);");
    {
        // The constructor begins the transaction, and leaving the block without commit() rolls it
        // back.
        sqlite3_transaction transaction(connection);
        connection.executenonquery("INSERT INTO parent VALUES (1);");
    }
    EXPECT_EQ(CountRows(connection, "parent"), 0);
    {
        sqlite3_transaction transaction(connection);
        connection.executenonquery("INSERT INTO parent VALUES (1);");
        transaction.commit();
    }
    EXPECT_EQ(CountRows(connection, "parent"), 1);
    {
        sqlite3_transaction transaction(connection);
        connection.executenonquery("INSERT INTO child VALUES (2);"); // checked at commit
        EXPECT_THROW(transaction.commit(), database_error);
        EXPECT_TRUE(connection.intransaction()) << "a failed commit leaves the transaction open";
    }
    EXPECT_FALSE(connection.intransaction()) << "the guard rolled back";
    EXPECT_EQ(CountRows(connection, "child"), 0);

    // Passing false delays the start until begin() is called.
    sqlite3_transaction later(connection, false);
    EXPECT_FALSE(connection.intransaction());
    later.begin();
    // SQLite refuses a BEGIN inside an open transaction, so a second guard on the same connection
    // fails in its constructor. At this level guards do not nest.
    EXPECT_THROW(sqlite3_transaction nested(connection), database_error);
}

/*
 * Runs the numbered upgrade scripts of the jobs database on scratch files and checks the tables
 * and rows they leave. Upgrade takes a target version, or -1 for the last one, so a test can stop
 * at an older layout, insert rows as that version stored them, and then let the remaining scripts
 * convert them. The database's user version tells which scripts are still to run. Two helpers
 * judge the result: one tells the line a recipient reached, the other checks that the lines are
 * complete and their counts right.
 */
#include "jobdaemon/JobMapperSchema.h"

#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "sqlite3x/SqliteDatabase.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using JobDaemon::JobMapperSchema;

// A jobs database file of its own and the schema over this thread's connection.
struct JobsFile {
    // The members depend on each other in the order they are declared: the connection comes from
    // the database, and the schema works on that same connection, so version and transaction state
    // read here are those the upgrade left.
    explicit JobsFile(const std::string& name)
        : database(testsupport::MakeScratchFolder(name) / "jobs.db3"),
          connection(database.GetConnection()), schema(connection)
    {
    }

    void Run(const std::string& sql) { connection->executenonquery(sql); }

    // Returns the first column of each row as text, so numbers are compared as strings such as
    // "1".
    std::vector<std::string> Column(const std::string& sql)
    {
        sqlite3x::sqlite3_command command(*connection, sql);
        sqlite3x::sqlite3_reader reader = command.executereader();
        std::vector<std::string> values;
        while (reader.read())
            values.push_back(reader.getstring(0));
        return values;
    }

    std::string Text(const std::string& sql)
    {
        auto values = Column(sql);
        return values.empty() ? "<none>" : values.front();
    }

    // Leaves out the objects SQLite makes for itself. A set is returned, so the order of creation
    // does not matter.
    std::set<std::string> Schema(const std::string& type)
    {
        auto names = Column("SELECT name FROM sqlite_master WHERE type = '" + type +
                            "' AND name NOT LIKE 'sqlite_%';");
        return {names.begin(), names.end()};
    }

    SqliteDatabase database;
    std::shared_ptr<sqlite3x::sqlite3_connection> connection;
    JobMapperSchema schema;
};

// Where a recipient ended: "job/account/type", or "no line".
std::string Placement(JobsFile& file, std::int64_t recipientId)
{
    return file.Text("SELECT CASE WHEN lines.id IS NULL THEN 'no line' ELSE lines.job_id || '/' || "
                     "lines.out_account_id || '/' || lines.type END FROM recipients LEFT JOIN "
                     "lines ON lines.id = recipients.line_id WHERE recipients.id = " +
                     std::to_string(recipientId) + ";");
}

// Every job has five lines, one per type, for each of its accounts, and each line's count is the
// number of recipients on it.
void ExpectConsistentLines(JobsFile& file, const std::string& where)
{
    // Both counts are needed: five kinds in six rows means a doubled line, and five rows with four
    // kinds means a missing one. Each query here counts the offenders, so the right answer is "0".
    EXPECT_EQ(file.Text("SELECT COUNT(*) FROM (SELECT COUNT(DISTINCT type) AS kinds, COUNT(*) AS n "
                        "FROM lines GROUP BY job_id, out_account_id) WHERE kinds != 5 OR n != 5;"),
              "0")
        << where;
    // The query above groups existing lines and so cannot notice a job that has none at all.
    EXPECT_EQ(file.Text("SELECT COUNT(*) FROM jobs WHERE NOT EXISTS (SELECT 1 FROM lines WHERE "
                        "lines.job_id = jobs.id);"),
              "0")
        << where;
    // The stored count is kept up by triggers, so it is compared with the recipients really on the
    // line.
    EXPECT_EQ(file.Text("SELECT COUNT(*) FROM lines WHERE recipient_count != (SELECT COUNT(*) "
                        "FROM recipients WHERE recipients.line_id = lines.id);"),
              "0")
        << where;
}

TEST(JobMapperSchema, NewFileGetsTheFinalLayoutAndIsLeftAloneOnceCurrent)
{
    JobsFile file("new");
    EXPECT_FALSE(file.schema.IsCurrent());
    // With -1 the scripts run to the last version; on a new file that is all of them.
    file.schema.Upgrade(-1);
    EXPECT_EQ(file.connection->getuserversion(), 16);
    EXPECT_TRUE(file.schema.IsCurrent());

    EXPECT_EQ(file.Schema("table"),
              (std::set<std::string>{"jobs", "lines", "recipients", "enqueued_recipients"}));
    EXPECT_EQ(file.Schema("trigger"),
              (std::set<std::string>{"on_recipients_insert", "on_recipients_delete",
                                     "on_recipients_line_id_update"}));
    EXPECT_EQ(file.Schema("index"),
              (std::set<std::string>{
                  "recipients_by_line_id_retry_count", "recipients_by_line_id_next_retry_at_id",
                  "recipients_by_email", "line_by_job_id_type_out_account_id",
                  "enqueued_recipients_by_recipient_id", "jobs_by_source_list_guid"}));
    // Columns are compared as an ordered list, so a column in another place fails as well as a
    // missing one.
    EXPECT_EQ(file.Column("SELECT name FROM pragma_table_info('jobs');"),
              (std::vector<std::string>{"id", "type", "name", "template_uri", "source_list_guid",
                                        "return_path", "is_active"}));
    EXPECT_EQ(file.Column("SELECT name FROM pragma_table_info('recipients');"),
              (std::vector<std::string>{"id", "line_id", "email", "name", "pm_variables",
                                        "next_retry_at", "retry_count"}));

    // The triggers keep the counts through insert, move and delete.
    file.Run("INSERT INTO jobs (id, type) VALUES (1, 'class JobDaemon::RegularJob');");
    file.Run("INSERT INTO lines (id, job_id, out_account_id, type, recipient_count) VALUES "
             "(10, 1, 'a', 0, 0), (11, 1, 'a', 2, 0);");
    file.Run("INSERT INTO recipients (id, line_id, email) VALUES (1, 10, 'x@example.com'), "
             "(2, 10, 'y@example.com'), (3, NULL, 'z@example.com');");
    file.Run("UPDATE recipients SET line_id = 11 WHERE id = 2;");
    EXPECT_EQ(file.Column("SELECT recipient_count FROM lines ORDER BY id;"),
              (std::vector<std::string>{"1", "1"}));
    // Deleting must lower the count of each line to 0, and the recipient without a line must not
    // disturb that.
    file.Run("DELETE FROM recipients;");
    EXPECT_EQ(file.Column("SELECT recipient_count FROM lines ORDER BY id;"),
              (std::vector<std::string>{"0", "0"}));

    // A second open runs nothing: script 15 would fail if it ran again on the final tables.
    file.Run("INSERT INTO jobs (id, name) VALUES (2, 'kept');");
    EXPECT_NO_THROW(file.schema.Upgrade(-1));
    EXPECT_EQ(file.connection->getuserversion(), 16);
    EXPECT_EQ(file.Column("SELECT name FROM jobs WHERE id = 2;"), std::vector<std::string>{"kept"});
}

// Old rows of every state, inserted in the layout of version 14, and the line each must reach.
TEST(JobMapperSchema, ConversionToLinesKeepsEveryOldRecipientOnTheRightLine)
{
    JobsFile file("v14");
    // Stopping at 14 gives the layout in which accounts, sent time and priority are still columns
    // of the recipients.
    file.schema.Upgrade(14);
    EXPECT_FALSE(file.schema.IsCurrent());
    // The four jobs cover the forms an account list can take: several ids, empty, NULL and nothing
    // but blanks. The last three must each get lines for one empty account.
    file.Run(
        "INSERT INTO jobs (id, type, name, out_account_ids, source_list_guid, priority) VALUES "
        "(1, 'class JobDaemon::RegularJob', 'three', 'a b c', '{G1}', 0), "
        "(2, 'class JobDaemon::RegularJob', 'none', '', '', 0), "
        "(3, 'class JobDaemon::RegularJob', 'null', NULL, NULL, 0), "
        "(4, 'class JobDaemon::RegularJob', 'blanks', '   ', '{G2}', 0);");
    struct Case {
        std::int64_t id;
        std::int64_t job;
        const char* account; // nullptr: NULL
        const char* sentAt;
        const char* nextRetryAt; // nullptr: NULL
        int retryCount;
        int priority;
        const char* expected;
    };
    // The states are tried in a fixed order: sent, given up (+infinity), priority, then retry;
    // whatever is left is pending. Recipient 2 is both sent and at +infinity and ends as sent,
    // type 2. Recipient 10 has a retry time but a count of 0, so it is not a retry and ends as
    // pending, type 0. An account that gets no lines in the job falls back to the first one, so
    // recipient 8 on "c" goes to a/4.
    const Case cases[] = {
        {1, 1, "a", "20120101T000000", "", 0, 0, "1/a/2"},          // sent
        {2, 1, "b", "20120101T000000", "+infinity", 3, 0, "1/b/2"}, // sent wins
        {3, 1, "a", "", "+infinity", 5, 0, "1/a/1"},                // given up
        {4, 1, "b", "", "", 0, 1, "1/b/3"},                         // priority
        {5, 1, "a", "", "", 0, 0, "1/a/0"},                         // pending
        {6, 1, "b", "", "20120101T000000", 2, 0, "1/b/4"},          // retry
        {7, 1, "c", "", "", 0, 0, "1/a/0"}, // third account: no lines of its own
        {8, 1, "c", "", "20120101T000000", 1, 0, "1/a/4"},
        {9, 1, "zz", "20120101T000000", "", 0, 0, "1/a/2"}, // account not in the job
        {10, 1, "a", "", "20120101T000000", 0, 0, "1/a/0"}, // no rule matched: pending
        {11, 1, "b", "", "20120101T000000", 0, 1, "1/b/3"}, // no rule matched, priority
        {12, 1, "a", "", nullptr, 0, 0, "1/a/0"},           // NULL retry time
        {13, 2, "a", "", "", 0, 0, "2//0"},                 // the job has no account
        {14, 3, nullptr, "", "+infinity", 1, 0, "3//1"},
        {15, 4, "", "", "", 0, 0, "4//0"},      // an account list of blanks holds no id
        {16, 99, "a", "", "", 0, 0, "no line"}, // no job at all: kept, on no line
    };
    for (const Case& c : cases) {
        // A new command for each row, so that no value bound for the previous row can carry over.
        sqlite3x::sqlite3_command insert(
            *file.connection,
            "INSERT INTO recipients (id, job_id, email, name, pm_variables, sent_at, "
            "out_account_id, next_retry_at, retry_count, priority) VALUES (?, ?, ?, 'N', 'V', ?, "
            "?, ?, ?, ?);");
        insert.bind(1, c.id);
        insert.bind(2, c.job);
        insert.bind(3, "r" + std::to_string(c.id) + "@example.com");
        insert.bind(4, std::string(c.sentAt));
        // A parameter that is never bound is NULL in SQLite, which is how the nullptr cases are
        // stored.
        if (c.account)
            insert.bind(5, std::string(c.account));
        if (c.nextRetryAt)
            insert.bind(6, std::string(c.nextRetryAt));
        insert.bind(7, c.retryCount);
        insert.bind(8, c.priority);
        insert.executenonquery();
    }
    // This table refers to recipients by id, so the conversion has to keep the ids for these
    // entries to stay valid.
    file.Run("INSERT INTO enqueued_recipients (recipient_id) VALUES (5), (6);");

    file.schema.Upgrade(-1);

    EXPECT_TRUE(file.schema.IsCurrent());
    for (const Case& c : cases)
        EXPECT_EQ(Placement(file, c.id), c.expected) << "recipient " << c.id;
    // Nothing may be lost, not even recipient 16, whose job does not exist.
    EXPECT_EQ(file.Text("SELECT COUNT(*) FROM recipients;"), std::to_string(std::size(cases)));
    // The columns that do not decide the line must come through unchanged too.
    EXPECT_EQ(file.Text("SELECT email || ' ' || name || ' ' || pm_variables || ' ' || "
                        "next_retry_at || ' ' || retry_count FROM recipients WHERE id = 6;"),
              "r6@example.com N V 20120101T000000 2");
    ExpectConsistentLines(file, "after the conversion");
    // Of the three accounts "a b c" the first two get lines, which is why the recipients of "c"
    // were moved to "a" above.
    EXPECT_EQ(file.Column("SELECT DISTINCT out_account_id FROM lines WHERE job_id = 1 ORDER BY 1;"),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(file.Column("SELECT recipient_id FROM enqueued_recipients ORDER BY 1;"),
              (std::vector<std::string>{"5", "6"}));
    // The guid is enclosed in # marks. An empty one becomes "##", while NULL stays NULL.
    EXPECT_EQ(file.Column("SELECT IFNULL(source_list_guid, 'NULL') FROM jobs ORDER BY id;"),
              (std::vector<std::string>{"#{G1}#", "##", "NULL", "#{G2}#"}));
}

// A file left at each older version (the scripts run up to it) takes the rest of the way, and a
// row stored in that version's layout comes out converted.
TEST(JobMapperSchema, EveryOlderVersionReachesTheLastOne)
{
    // Version 16 is the last and needs no upgrade, so 15 is the highest start; a new file has its
    // own test.
    for (int version = 1; version <= 15; ++version) {
        SCOPED_TRACE("from version " + std::to_string(version));
        JobsFile file("v" + std::to_string(version));
        file.schema.Upgrade(version);
        // Stops here if the file is at another version, since the rows below would then not fit
        // its layout.
        ASSERT_EQ(file.connection->getuserversion(), version);
        // Up to 14 a recipient names its job and account itself; from 15 on it points to a line,
        // so the same two recipients have to be written in two ways.
        if (version < 15) {
            file.Run("INSERT INTO jobs (id, type, name, template_uri, out_account_ids, "
                     "source_list_guid) VALUES (7, 'class JobDaemon::SendJob', "
                     "'Message to Prospects: Spring', 'uri', 'acc1 acc2', '{G}');");
            file.Run("INSERT INTO recipients (id, job_id, email, sent_at, out_account_id, "
                     "next_retry_at, retry_count) VALUES (1, 7, 'a@example.com', '', 'acc2', '', "
                     "0), (2, 7, 'b@example.com', '20120101T000000', 'acc1', '', 0);");
        } else {
            file.Run("INSERT INTO jobs (id, type, name, template_uri, source_list_guid) VALUES "
                     "(7, 'class JobDaemon::RegularJob', 'Message to Subscribers: Spring', "
                     "'uri', '{G}');");
            file.Run("INSERT INTO lines (id, job_id, out_account_id, type, recipient_count) "
                     "VALUES (1, 7, 'acc1', 0, 0), (2, 7, 'acc1', 1, 0), (3, 7, 'acc1', 2, 0), "
                     "(4, 7, 'acc1', 3, 0), (5, 7, 'acc1', 4, 0), (6, 7, 'acc2', 0, 0), "
                     "(7, 7, 'acc2', 1, 0), (8, 7, 'acc2', 2, 0), (9, 7, 'acc2', 3, 0), "
                     "(10, 7, 'acc2', 4, 0);");
            file.Run("INSERT INTO recipients (id, line_id, email) VALUES (1, 6, 'a@example.com'), "
                     "(2, 3, 'b@example.com');");
        }

        file.schema.Upgrade(-1);

        EXPECT_EQ(file.connection->getuserversion(), 16);
        EXPECT_EQ(Placement(file, 1), "7/acc2/0");
        EXPECT_EQ(Placement(file, 2), "7/acc1/2");
        ExpectConsistentLines(file, "version " + std::to_string(version));
        // The guid was stored without marks even at version 15, so the last script adds them, and
        // an older file must not get them twice.
        EXPECT_EQ(file.Text("SELECT source_list_guid FROM jobs;"), "#{G}#");
        // Job classes folded by script 2, broadcast names renamed by script 10.
        EXPECT_EQ(file.Text("SELECT type FROM jobs;"), version < 2 ? "class JobDaemon::RegularJob"
                                                       : version < 15
                                                           ? "class JobDaemon::SendJob"
                                                           : "class JobDaemon::RegularJob");
        // A file at version 9 or below still has script 10 ahead and gets the new name. At 10 to
        // 14 that script has already run, so a row added since keeps the old name. At 15 the row
        // was inserted with the new one.
        EXPECT_EQ(file.Text("SELECT name FROM jobs;"),
                  version < 10   ? "Message to Subscribers: Spring"
                  : version < 15 ? "Message to Prospects: Spring"
                                 : "Message to Subscribers: Spring");
    }
}

// Version 9 with the jobs layout of version 1: the recipients are rebuilt and every script runs.
void MakeDamagedVersion9(JobsFile& file, const std::string& recipientsTable)
{
    // This jobs table has none of the columns added by later scripts, although the file will claim
    // version 9.
    file.Run("CREATE TABLE jobs (id INTEGER PRIMARY KEY, type TEXT, name TEXT, template_uri TEXT, "
             "out_account_ids TEXT, force_track_messages INTEGER DEFAULT 0, "
             "source_list_guid TEXT);");
    file.Run(recipientsTable);
    // SQLite keeps an index with its table when the table is renamed, and index names are unique
    // in a database, so a rebuild under the old table name meets this name already taken.
    file.Run("CREATE INDEX recipients_by_email ON recipients (email);");
    file.Run("INSERT INTO jobs (id, type, out_account_ids) VALUES "
             "(1, 'class JobDaemon::ReplyJob', 'acc');");
    // One recipient each that is pending, sent and given up, so the rebuild can be checked for all
    // three states.
    file.Run("INSERT INTO recipients (id, job_id, email, sent_at, out_account_id, next_retry_at, "
             "retry_count) VALUES (1, 1, 'a@example.com', '', 'acc', '', 0), "
             "(2, 1, 'b@example.com', '20120101T000000', 'acc', '', 0), "
             "(3, 1, 'c@example.com', '', 'acc', '+infinity', 5);");
    // The version number is set by hand, without running a script, and that is what makes number
    // and layout disagree.
    file.connection->setuserversion(9);
}

TEST(JobMapperSchema, DamagedVersion9IsRebuiltAndTakenThroughEveryScript)
{
    JobsFile file("v9");
    // A later column on recipients that the first layout does not have.
    MakeDamagedVersion9(file, "CREATE TABLE recipients (id INTEGER PRIMARY KEY, job_id INTEGER, "
                              "email TEXT, name TEXT, pm_variables TEXT, enqueued_at DATETIME, "
                              "sent_at DATETIME, out_account_id TEXT, next_retry_at DATETIME, "
                              "retry_count INTEGER, priority INTEGER DEFAULT 0);");
    // Marks one recipient as enqueued in the old way, with a time in its own row. It must end up
    // as an entry in enqueued_recipients.
    file.Run("UPDATE recipients SET enqueued_at = '20120101T000000' WHERE id = 1;");

    file.schema.Upgrade(-1);

    EXPECT_EQ(file.connection->getuserversion(), 16);
    // A reply job: script 2 gives it priority 1, script 6 hands that to its recipients.
    EXPECT_EQ(Placement(file, 1), "1/acc/3");
    // The job's priority reaches just the waiting recipient: sent (2) and given up (1) are decided
    // before it.
    EXPECT_EQ(Placement(file, 2), "1/acc/2");
    EXPECT_EQ(Placement(file, 3), "1/acc/1");
    EXPECT_EQ(file.Column("SELECT recipient_id FROM enqueued_recipients;"),
              std::vector<std::string>{"1"});
    ExpectConsistentLines(file, "after the repair");
}

// The repair renames the recipients table before copying from it, so a failure in between must be
// rolled back or the recipients would be left under another name.
TEST(JobMapperSchema, FailedVersion9RepairKeepsTheRecipients)
{
    JobsFile file("v9-failing");
    // No enqueued_at: the copy into the rebuilt table fails after the rename.
    MakeDamagedVersion9(file, "CREATE TABLE recipients (id INTEGER PRIMARY KEY, job_id INTEGER, "
                              "email TEXT, name TEXT, pm_variables TEXT, sent_at DATETIME, "
                              "out_account_id TEXT, next_retry_at DATETIME, "
                              "retry_count INTEGER);");
    // A second attempt must find the recipients where the first left them.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_THROW(file.schema.Upgrade(-1), sqlite3x::database_error) << "attempt " << attempt;
        // A transaction left open would hold the file and make the next attempt start inside it.
        EXPECT_FALSE(file.connection->intransaction());
        // The version must stay at 9, since that is what makes the next attempt try the repair
        // again.
        EXPECT_EQ(file.connection->getuserversion(), 9);
        // Neither the renamed table nor a half-filled new one may remain.
        EXPECT_EQ(file.Schema("table"), (std::set<std::string>{"jobs", "recipients"}));
        EXPECT_EQ(file.Column("SELECT email FROM recipients ORDER BY id;"),
                  (std::vector<std::string>{"a@example.com", "b@example.com", "c@example.com"}));
    }
}

TEST(JobMapperSchema, RefusesAFileOfALaterVersion)
{
    JobsFile file("v17");
    // The layout is a valid one of version 16 and just the number is raised afterwards, so the
    // refusal can come from nothing but the version.
    file.schema.Upgrade(-1);
    file.Run("INSERT INTO jobs (id, name) VALUES (1, 'kept');");
    file.connection->setuserversion(17);
    // A file counts as current when its version equals the last one, not when it is merely at
    // least that high.
    EXPECT_FALSE(file.schema.IsCurrent());
    // Caught by hand because the whole message is compared; it is written for the user of the
    // program. Without an exception the test fails at the line after the call.
    try {
        file.schema.Upgrade(-1);
        ADD_FAILURE() << "a version-17 file was accepted";
    } catch (const sqlite3x::database_error& error) {
        EXPECT_STREQ(error.what(), "Configuration created using a later version of this software. "
                                   "Please update the program to the latest version.");
    }
    // Refusing must also leave the file as it was, number and rows, so that the later program can
    // still open it.
    EXPECT_EQ(file.connection->getuserversion(), 17);
    EXPECT_EQ(file.Text("SELECT name FROM jobs;"), "kept");
}

} // namespace

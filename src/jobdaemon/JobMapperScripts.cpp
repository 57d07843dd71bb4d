/*
 * Supplies the SQL that builds the job tables and carries their data up to version 16, one script
 * per version. Nothing is executed here: Script joins the statements of one step into a text,
 * JobMapperScripts keeps the texts in version order, and the constructor of JobMapperSchema hands
 * them to the migration. Each step builds on the tables and values left by the steps before it. A
 * ReplyJob, for example, gets priority 1 in step 2, its recipients take that value in step 6, and
 * step 15 turns it into a line of type 3 for those that are neither sent, given up nor waiting for
 * a retry.
 */
#include "jobdaemon/JobMapperScripts.h"

#include <initializer_list>

namespace JobDaemon {

namespace {

// One statement per line: the migration runs each line as one statement, so a statement that is
// split over several literals below still stands on one line of its script.
std::string Script(std::initializer_list<const char*> statements)
{
    // Statements are appended in list order, and many depend on it. Step 2 sets priority by the
    // old class names before it overwrites them; the other way round, the LIKE would find no
    // ReplyJob. Step 15 deletes the recipients of each state from recipients_ right after copying
    // them, so the first matching rule wins: one with sent_at set and retry_count 2 goes to a line
    // of type 2 and is gone before the rule for retry_count > 0. Without the delete its id would
    // be inserted twice and the primary key would refuse it.
    std::string script;
    // One element is what stands between two commas of the caller's list; the compiler joins
    // adjacent literals without a comma. Step 1 thus has nine literals but five elements: two
    // tables and three indexes. A comma left out between two statements still compiles, but puts
    // both on one line of the script. The compiler adds no blank where literals meet either, so a
    // literal that breaks off between two words has to carry the blank itself, as "job_id INTEGER,
    // " does before "email TEXT".
    for (const char* statement : statements) {
        // The text goes in unchanged, with no values filled in, so a literal has to bring its own
        // semicolon and its constants. The line types therefore stand as plain digits in step 15:
        // 1 for given up, 2 for sent, 3 for priority. They have to agree with FailedLine, SentLine
        // and PriorityLine, which JobMapper puts into its queries, and with the digits in
        // RecipientPageQuery. Since they are stored in the lines table, renumbering the constants
        // would make existing files read wrongly, for example sent recipients as failed ones.
        script += statement;
        // The line break is what separates statements; a semicolon could not do it, because the
        // triggers of step 15 contain semicolons of their own. on_recipients_line_id_update, for
        // example, has one after each of its two UPDATEs and another after END, yet has to reach
        // SQLite whole. For the same reason no literal may contain a line break: the migration
        // would run the two halves as separate statements. The last statement gets its line break
        // too, so a script with a single statement, such as step 3, is one line with its end.
        script += '\n';
    }
    // The result owns a copy of all the text, so it does not matter that the array behind the
    // initializer list lasts only as long as the call. An empty list would give an empty string.
    // The SQL is not checked at this point: a mistake in a statement shows only when the migration
    // reaches that step on a real file, where it raises and the step's transaction leaves the file
    // as it was before.
    return script;
}

} // namespace

// The position in the list is the version: the entry at index n takes a file from version n to n +
// 1, so a file at version 14 still needs the entries 14 and 15, a new one all sixteen. Inserting,
// removing or reordering entries would shift the versions of files already in use, and a change to
// an old entry reaches only files that have not passed it. A schema change therefore belongs in a
// new entry at the end, together with JobMapperSchema::CurrentVersion. Step 1 uses IF NOT EXISTS
// because a repaired version 9 file runs it over existing tables.
const std::vector<std::string>& JobMapperScripts()
{
    // Built on the first call only; C++ makes other threads wait until it is complete. Where a
    // step rebuilds a table by rename, create, copy and drop, the indexes follow the renamed table
    // and vanish with it. So step 12 has to create recipients_by_email again after step 11, and
    // step 13 can create recipients_by_job_id without IF NOT EXISTS. In step 15 the index on email
    // has to come after the drop of recipients_: earlier, the old index would still hold the name,
    // IF NOT EXISTS would skip the statement, and the drop would leave recipients without it.
    static const std::vector<std::string> scripts = {
        // To version 1: the first layout: jobs with a blank-separated list of account ids,
        // recipients carrying their own job and state columns.
        Script({
            "CREATE TABLE IF NOT EXISTS jobs (id INTEGER PRIMARY KEY, type TEXT, name TEXT, "
            "template_uri TEXT, out_account_ids TEXT, force_track_messages INTEGER DEFAULT 0, "
            "source_list_guid TEXT);",
            "CREATE TABLE IF NOT EXISTS recipients (id INTEGER PRIMARY KEY, job_id INTEGER, "
            "email TEXT, name TEXT, pm_variables TEXT, enqueued_at DATETIME, sent_at DATETIME, "
            "out_account_id TEXT, next_retry_at DATETIME, retry_count INTEGER);",
            "CREATE INDEX IF NOT EXISTS recipients_by_job_id ON recipients (job_id);",
            "CREATE INDEX IF NOT EXISTS recipients_by_out_account_id ON recipients "
            "(out_account_id);",
            "CREATE INDEX IF NOT EXISTS recipients_by_sent_at ON recipients (sent_at);",
        }),
        // To version 2: job priorities; the job classes of older versions fold into the two current
        // ones; force_track_messages goes.
        Script({
            "ALTER TABLE jobs ADD COLUMN priority INTEGER DEFAULT 0;",
            "UPDATE jobs SET priority = 1 WHERE type LIKE '%JobDaemon::ReplyJob';",
            "UPDATE jobs SET priority = 1 WHERE type LIKE '%JobDaemon::TestJob';",
            "UPDATE jobs SET type = 'class JobDaemon::RegularJob' WHERE type LIKE "
            "'%JobDaemon::ReplyJob' OR type LIKE '%JobDaemon::SendJob' OR type LIKE "
            "'%JobDaemon::FollowUpJob' OR type LIKE '%JobDaemon::BroadcastJob';",
            "UPDATE jobs SET type = 'class JobDaemon::TemporaryJob' WHERE type LIKE "
            "'%JobDaemon::ForwardJob' OR type LIKE '%JobDaemon::TestJob';",
            "DROP TABLE IF exists jobs_;",
            "ALTER TABLE jobs RENAME TO jobs_;",
            "CREATE TABLE jobs (id INTEGER PRIMARY KEY, type TEXT, name TEXT, template_uri "
            "TEXT, out_account_ids TEXT, source_list_guid TEXT, priority INTEGER DEFAULT 0);",
            "INSERT into jobs SELECT id, type, name, template_uri, out_account_ids, "
            "source_list_guid, priority FROM jobs_;",
            "DROP TABLE jobs_;",
        }),
        // To version 3.
        Script({
            "ALTER TABLE jobs ADD COLUMN return_path TEXT;",
        }),
        // To version 4.
        Script({
            "ALTER TABLE jobs ADD COLUMN is_active INTEGER DEFAULT 1;",
        }),
        // To version 5: indexes for the selection of eligible recipients.
        Script({
            "DROP INDEX IF EXISTS recipients_by_out_account_id;",
            "DROP INDEX IF EXISTS recipients_by_sent_at;",
            "CREATE INDEX IF NOT EXISTS recipients_elligible ON recipients (job_id, sent_at, "
            "enqueued_at, next_retry_at, out_account_id);",
            "CREATE INDEX IF NOT EXISTS jobs_by_priority ON jobs (priority);",
        }),
        // To version 6: recipients take their job's priority.
        Script({
            "ALTER TABLE recipients ADD COLUMN priority INTEGER DEFAULT 0;",
            "UPDATE recipients SET priority = (SELECT jobs.priority FROM jobs WHERE jobs.id = "
            "recipients.job_id);",
        }),
        // To version 7.
        Script({
            "CREATE INDEX IF NOT EXISTS recipients_by_priority ON recipients (priority);",
        }),
        // To version 8.
        Script({
            "CREATE INDEX IF NOT EXISTS recipients_by_job_id_next_retry_at ON recipients "
            "(job_id, next_retry_at);",
            "CREATE INDEX IF NOT EXISTS recipients_by_job_id_sent_at ON recipients (job_id, "
            "sent_at);",
        }),
        // To version 9.
        Script({
            "CREATE INDEX IF NOT EXISTS recipients_by_email ON recipients (email);",
        }),
        // To version 10: older broadcasts were named "Message to Prospects". LIKE ignores case, so
        // the prefix length is taken from the lower-case text.
        Script({
            "UPDATE jobs SET name = 'Message to Subscribers: ' || substr(name,length('message "
            "to prospects: ') + 1, length(name)-length('message to prospects: '))   WHERE name "
            "LIKE 'Message to Prospects: %';",
        }),
        // To version 11: the enqueued flag moves out of recipients into a table of its own.
        Script({
            "CREATE TABLE IF NOT EXISTS enqueued_recipients (id INTEGER PRIMARY KEY, "
            "recipient_id INTEGER);",
            "INSERT INTO enqueued_recipients (recipient_id) SELECT id FROM recipients WHERE "
            "enqueued_at != '';",
            "DROP INDEX IF EXISTS recipients_elligible;",
            "ALTER TABLE recipients RENAME TO recipients__;",
            "CREATE TABLE recipients (id INTEGER PRIMARY KEY, job_id INTEGER, email TEXT, name "
            "TEXT, pm_variables TEXT, sent_at DATETIME, out_account_id TEXT, next_retry_at "
            "DATETIME, retry_count INTEGER, priority INTEGER DEFAULT 0);",
            "INSERT INTO recipients SELECT id, job_id, email, name, pm_variables, sent_at, "
            "out_account_id, next_retry_at, retry_count, priority FROM recipients__;",
            "DROP TABLE recipients__;",
            "CREATE INDEX IF NOT EXISTS recipients_elligible ON recipients (job_id, sent_at, "
            "next_retry_at, out_account_id);",
        }),
        // To version 12.
        Script({
            "CREATE INDEX IF NOT EXISTS recipients_by_email ON recipients (email);",
        }),
        // To version 13.
        Script({
            "DROP INDEX IF EXISTS recipients_elligible;",
            "CREATE INDEX recipients_by_job_id ON recipients (job_id);",
            "CREATE INDEX recipients_elligible1 ON recipients (sent_at, job_id, "
            "out_account_id);",
            "CREATE INDEX recipients_elligible2 ON recipients (next_retry_at, priority);",
        }),
        // To version 14.
        Script({
            "CREATE INDEX IF NOT EXISTS enqueued_recipients_by_recipient_id ON "
            "enqueued_recipients (recipient_id);",
        }),
        // To version 15: the conversion to lines. Every old recipient is kept: one whose account
        // has no line in its job goes to the first account's line of its type, and one that no
        // state rule matches goes to the pending line (priority or not). A job whose account list
        // holds no id gets the lines of the empty account id. The triggers exist before the copy,
        // so the copy fills the recipient counts.
        Script({
            "ALTER TABLE jobs RENAME TO jobs_;",
            "ALTER TABLE recipients RENAME TO recipients_;",
            "CREATE TABLE IF NOT EXISTS jobs (id INTEGER PRIMARY KEY, type TEXT, name TEXT, "
            "template_uri TEXT, source_list_guid TEXT, return_path TEXT, is_active INTEGER "
            "DEFAULT 1);",
            "CREATE TABLE IF NOT EXISTS lines (id INTEGER PRIMARY KEY, job_id INTEGER, "
            "out_account_id TEXT, type INTEGER, recipient_count INTEGER);",
            "CREATE TABLE IF NOT EXISTS recipients (id INTEGER PRIMARY KEY, line_id INTEGER, "
            "email TEXT, name TEXT, pm_variables TEXT, next_retry_at TEXT, retry_count "
            "INTEGER);",
            "CREATE TRIGGER IF NOT EXISTS on_recipients_line_id_update UPDATE OF line_id ON "
            "recipients BEGIN   UPDATE lines SET recipient_count = recipient_count - 1 WHERE id "
            "= old.line_id;   UPDATE lines SET recipient_count = recipient_count + 1 WHERE id = "
            "new.line_id; END;",
            "CREATE TRIGGER IF NOT EXISTS on_recipients_insert INSERT ON recipients WHEN "
            "new.line_id NOT NULL BEGIN   UPDATE lines SET recipient_count = recipient_count + "
            "1 WHERE id = new.line_id; END;",
            "CREATE TRIGGER IF NOT EXISTS on_recipients_delete DELETE ON recipients WHEN "
            "old.line_id NOT NULL BEGIN   UPDATE lines SET recipient_count = recipient_count - "
            "1 WHERE id = old.line_id; END;",
            "INSERT INTO jobs (id, type, name, template_uri, source_list_guid, return_path, "
            "is_active)        SELECT id, type, name, template_uri, source_list_guid, "
            "return_path, is_active FROM jobs_;",
            "INSERT INTO lines (job_id, out_account_id, type, recipient_count) SELECT id, split "
            "(out_account_ids, ' ', 0), 0, 0 FROM jobs_ WHERE split (out_account_ids, ' ', 0) "
            "!= '';",
            "INSERT INTO lines (job_id, out_account_id, type, recipient_count) SELECT id, split "
            "(out_account_ids, ' ', 1), 0, 0 FROM jobs_ WHERE split (out_account_ids, ' ', 1) "
            "!= '';",
            "INSERT INTO lines (job_id, out_account_id, type, recipient_count) SELECT id, split "
            "(out_account_ids, ' ', 0), 1, 0 FROM jobs_ WHERE split (out_account_ids, ' ', 0) "
            "!= '';",
            "INSERT INTO lines (job_id, out_account_id, type, recipient_count) SELECT id, split "
            "(out_account_ids, ' ', 1), 1, 0 FROM jobs_ WHERE split (out_account_ids, ' ', 1) "
            "!= '';",
            "INSERT INTO lines (job_id, out_account_id, type, recipient_count) SELECT id, split "
            "(out_account_ids, ' ', 0), 2, 0 FROM jobs_ WHERE split (out_account_ids, ' ', 0) "
            "!= '';",
            "INSERT INTO lines (job_id, out_account_id, type, recipient_count) SELECT id, split "
            "(out_account_ids, ' ', 1), 2, 0 FROM jobs_ WHERE split (out_account_ids, ' ', 1) "
            "!= '';",
            "INSERT INTO lines (job_id, out_account_id, type, recipient_count) SELECT id, split "
            "(out_account_ids, ' ', 0), 3, 0 FROM jobs_ WHERE split (out_account_ids, ' ', 0) "
            "!= '';",
            "INSERT INTO lines (job_id, out_account_id, type, recipient_count) SELECT id, split "
            "(out_account_ids, ' ', 1), 3, 0 FROM jobs_ WHERE split (out_account_ids, ' ', 1) "
            "!= '';",
            "INSERT INTO lines (job_id, out_account_id, type, recipient_count) SELECT id, split "
            "(out_account_ids, ' ', 0), 4, 0 FROM jobs_ WHERE split (out_account_ids, ' ', 0) "
            "!= '';",
            "INSERT INTO lines (job_id, out_account_id, type, recipient_count) SELECT id, split "
            "(out_account_ids, ' ', 1), 4, 0 FROM jobs_ WHERE split (out_account_ids, ' ', 1) "
            "!= '';",
            "INSERT INTO lines (job_id, out_account_id, type, recipient_count) SELECT id, '', "
            "0, 0 FROM jobs_ WHERE split (out_account_ids, ' ', 0) == '';",
            "INSERT INTO lines (job_id, out_account_id, type, recipient_count) SELECT id, '', "
            "1, 0 FROM jobs_ WHERE split (out_account_ids, ' ', 0) == '';",
            "INSERT INTO lines (job_id, out_account_id, type, recipient_count) SELECT id, '', "
            "2, 0 FROM jobs_ WHERE split (out_account_ids, ' ', 0) == '';",
            "INSERT INTO lines (job_id, out_account_id, type, recipient_count) SELECT id, '', "
            "3, 0 FROM jobs_ WHERE split (out_account_ids, ' ', 0) == '';",
            "INSERT INTO lines (job_id, out_account_id, type, recipient_count) SELECT id, '', "
            "4, 0 FROM jobs_ WHERE split (out_account_ids, ' ', 0) == '';",
            "INSERT INTO recipients (id, line_id, email, name, pm_variables, next_retry_at, "
            "retry_count)   SELECT id, COALESCE((SELECT lines.id FROM lines WHERE lines.job_id "
            "== recipients_.job_id AND type == 2 AND lines.out_account_id = "
            "recipients_.out_account_id), (SELECT lines.id FROM lines, jobs_ WHERE lines.job_id "
            "== recipients_.job_id AND jobs_.id == lines.job_id AND lines.type == 2 AND "
            "lines.out_account_id == split (jobs_.out_account_ids, ' ', 0))) as line_id, email, "
            "name, pm_variables, next_retry_at, retry_count FROM recipients_ WHERE sent_at != "
            "'';",
            "DELETE FROM recipients_ WHERE sent_at != '';",
            "INSERT INTO recipients (id, line_id, email, name, pm_variables, next_retry_at, "
            "retry_count)   SELECT id, COALESCE((SELECT lines.id FROM lines WHERE lines.job_id "
            "== recipients_.job_id AND type == 1 AND lines.out_account_id = "
            "recipients_.out_account_id), (SELECT lines.id FROM lines, jobs_ WHERE lines.job_id "
            "== recipients_.job_id AND jobs_.id == lines.job_id AND lines.type == 1 AND "
            "lines.out_account_id == split (jobs_.out_account_ids, ' ', 0))) as line_id, email, "
            "name, pm_variables, next_retry_at, retry_count FROM recipients_ WHERE "
            "next_retry_at == '+infinity';",
            "DELETE FROM recipients_ WHERE next_retry_at == '+infinity';",
            "INSERT INTO recipients (id, line_id, email, name, pm_variables, next_retry_at, "
            "retry_count)   SELECT id, COALESCE((SELECT lines.id FROM lines WHERE lines.job_id "
            "== recipients_.job_id AND type == 3 AND lines.out_account_id = "
            "recipients_.out_account_id), (SELECT lines.id FROM lines, jobs_ WHERE lines.job_id "
            "== recipients_.job_id AND jobs_.id == lines.job_id AND lines.type == 3 AND "
            "lines.out_account_id == split (jobs_.out_account_ids, ' ', 0))) as line_id, email, "
            "name, pm_variables, next_retry_at, retry_count FROM recipients_ WHERE priority = 1 "
            "AND next_retry_at = '';",
            "DELETE FROM recipients_ WHERE priority = 1 AND next_retry_at = '';",
            "INSERT INTO recipients (id, line_id, email, name, pm_variables, next_retry_at, "
            "retry_count)   SELECT id, COALESCE((SELECT lines.id FROM lines WHERE lines.job_id "
            "== recipients_.job_id AND type == 0 AND lines.out_account_id = "
            "recipients_.out_account_id), (SELECT lines.id FROM lines, jobs_ WHERE lines.job_id "
            "== recipients_.job_id AND jobs_.id == lines.job_id AND lines.type == 0 AND "
            "lines.out_account_id == split (jobs_.out_account_ids, ' ', 0))) as line_id, email, "
            "name, pm_variables, next_retry_at, retry_count FROM recipients_ WHERE "
            "next_retry_at == '';",
            "DELETE FROM recipients_ WHERE next_retry_at == '';",
            "INSERT INTO recipients (id, line_id, email, name, pm_variables, next_retry_at, "
            "retry_count)   SELECT id, COALESCE((SELECT lines.id FROM lines WHERE lines.job_id "
            "== recipients_.job_id AND type == 4 AND lines.out_account_id = "
            "recipients_.out_account_id), (SELECT lines.id FROM lines, jobs_ WHERE lines.job_id "
            "== recipients_.job_id AND jobs_.id == lines.job_id AND lines.type == 4 AND "
            "lines.out_account_id == split (jobs_.out_account_ids, ' ', 0))) as line_id, email, "
            "name, pm_variables, next_retry_at, retry_count FROM recipients_ WHERE retry_count "
            "> 0;",
            "DELETE FROM recipients_ WHERE retry_count > 0;",
            "INSERT INTO recipients (id, line_id, email, name, pm_variables, next_retry_at, "
            "retry_count)   SELECT id, COALESCE((SELECT lines.id FROM lines WHERE lines.job_id "
            "== recipients_.job_id AND type == 3 AND lines.out_account_id = "
            "recipients_.out_account_id), (SELECT lines.id FROM lines, jobs_ WHERE lines.job_id "
            "== recipients_.job_id AND jobs_.id == lines.job_id AND lines.type == 3 AND "
            "lines.out_account_id == split (jobs_.out_account_ids, ' ', 0))) as line_id, email, "
            "name, pm_variables, next_retry_at, retry_count FROM recipients_ WHERE priority = "
            "1;",
            "DELETE FROM recipients_ WHERE priority = 1;",
            "INSERT INTO recipients (id, line_id, email, name, pm_variables, next_retry_at, "
            "retry_count)   SELECT id, COALESCE((SELECT lines.id FROM lines WHERE lines.job_id "
            "== recipients_.job_id AND type == 0 AND lines.out_account_id = "
            "recipients_.out_account_id), (SELECT lines.id FROM lines, jobs_ WHERE lines.job_id "
            "== recipients_.job_id AND jobs_.id == lines.job_id AND lines.type == 0 AND "
            "lines.out_account_id == split (jobs_.out_account_ids, ' ', 0))) as line_id, email, "
            "name, pm_variables, next_retry_at, retry_count FROM recipients_;",
            "DELETE FROM recipients_;",
            "DROP INDEX IF EXISTS jobs_by_priority;",
            "DROP INDEX IF EXISTS recipients_elligible1;",
            "DROP INDEX IF EXISTS recipients_elligible2;",
            "DROP INDEX IF EXISTS recipients_by_job_id;",
            "DROP TABLE jobs_;",
            "DROP TABLE recipients_;",
            "CREATE INDEX IF NOT EXISTS recipients_by_line_id_retry_count ON recipients "
            "(line_id, retry_count);",
            "CREATE INDEX IF NOT EXISTS recipients_by_line_id_next_retry_at_id ON recipients "
            "(line_id, next_retry_at, id);",
            "CREATE INDEX IF NOT EXISTS recipients_by_email ON recipients (email);",
            "CREATE INDEX IF NOT EXISTS line_by_job_id_type_out_account_id ON lines (job_id, "
            "type, out_account_id);",
            "CREATE INDEX IF NOT EXISTS enqueued_recipients_by_recipient_id ON "
            "enqueued_recipients (recipient_id);",
            "CREATE INDEX IF NOT EXISTS jobs_by_source_list_guid ON jobs (source_list_guid);",
        }),
        // To version 16: source_list_guid gets its enclosing "#"; NULL stays NULL, an empty text
        // becomes "##" (no GUID).
        Script({
            "UPDATE jobs SET source_list_guid = '#' || source_list_guid || '#';",
        }),
    };
    // The reference stays valid until the static objects are destroyed at program end, and every
    // JobMapperSchema reads the same list, so callers get it const. The scripts are not made to be
    // repeated on a file that has passed them; the version number stored in the file prevents
    // that. A second run of step 16 would turn "#abc#" into "##abc##", and a second run of step 3
    // would fail because return_path already exists. Code that resets the version, as
    // RepairVersion9 does, first has to bring the tables back to a layout the scripts can start
    // from.
    return scripts;
}

} // namespace JobDaemon

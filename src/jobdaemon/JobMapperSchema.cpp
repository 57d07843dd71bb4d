#include "jobdaemon/JobMapperSchema.h"

#include "jobdaemon/JobMapperScripts.h"
#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "sqlite3x/Sqlite3Transaction.h"
#include "utility/log/Log.h"

#include <utility>

namespace JobDaemon {

namespace {

constexpr int DamagedVersion = 9;

// Rebuilds recipients in the first layout and sends the file back to version 0.
const char* const Version9RepairStatements[] = {
    "DROP TABLE IF exists recipients_;",
    "ALTER TABLE recipients RENAME TO recipients_;",
    "CREATE TABLE recipients (id INTEGER PRIMARY KEY, job_id INTEGER, email TEXT, name TEXT, "
    "pm_variables TEXT, enqueued_at DATETIME, sent_at DATETIME, out_account_id TEXT, "
    "next_retry_at DATETIME, retry_count INTEGER);",
    ("INSERT into recipients SELECT id, job_id, email, name, pm_variables, enqueued_at, sent_at, "
     "out_account_id, next_retry_at, retry_count FROM recipients_;"),
    "DROP TABLE recipients_;",
};

} // namespace

JobMapperSchema::JobMapperSchema(std::shared_ptr<sqlite3x::sqlite3_connection> connection)
    : SqliteMigration(std::move(connection))
{
    Connection().registersplit();
    for (const std::string& script : JobMapperScripts())
        AddScript(script);
}

void JobMapperSchema::Upgrade(int target)
{
    if (Connection().getuserversion() == DamagedVersion)
        RepairVersion9();
    SqliteMigration::Upgrade(target);
}

// The file claims version 9 while its jobs table still has the first layout.
bool JobMapperSchema::NeedsVersion9Repair()
{
    if (Connection().getuserversion() != DamagedVersion || !Connection().tableexists("jobs"))
        return false;
    sqlite3x::sqlite3_command command(Connection(), "SELECT * FROM jobs LIMIT 1;");
    sqlite3x::sqlite3_reader reader = command.executereader();
    reader.read(); // a kept statement learns a changed layout only when it steps
    return reader.getcolcount() > 5 && reader.getcolname(5) == "force_track_messages";
}

// One transaction: the recipients sit in recipients_ between the rename and the copy, and a
// failure there must not leave them to the next attempt's "DROP TABLE IF exists recipients_".
// A kill -9 at any step leaves the file as it was before the repair (SQLite's journal).
void JobMapperSchema::RepairVersion9()
{
    sqlite3x::sqlite3_transaction transaction(Connection());
    if (!NeedsVersion9Repair())
        return;
    WriteLog(LogLevel::Warning,
             "The jobs database claims version 9 but has the first layout; its recipients are "
             "rebuilt and every schema step runs again.");
    for (const char* statement : Version9RepairStatements)
        Connection().executenonquery(statement);
    Connection().setuserversion(0);
    transaction.commit();
}

} // namespace JobDaemon

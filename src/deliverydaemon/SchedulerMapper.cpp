/*
 * Keeps scheduled broadcasts as rows of text columns and gives back those that have fallen due.
 * Open comes first, since it sets the path and creates the table. GetDue only reads: a row is
 * returned again by each later call until Delete removes it by the id in its record.
 */
#include "deliverydaemon/SchedulerMapper.h"

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "utility/runtime/CurrentException.h"
#include "utility/time/Clock.h"
#include "utility/time/TimeFormat.h"

#include <optional>

namespace DeliveryDaemon {

namespace {

// Columns are read by position from a "SELECT *", with 0 as the id, so their order in the table
// must stay as created. Text that cannot be parsed throws, and GetDue handles that for the single
// row.
ScheduledBroadcast ReadBroadcast(sqlite3x::sqlite3_reader& reader)
{
    return ScheduledBroadcast(reader.getstring(1), BroadcastTarget::FromText(reader.getstring(2)),
                              StringList(reader.getstring(3), StringList::kUserSeparators),
                              reader.getstring(4), ParseTime(reader.getstring(5)));
}

} // namespace

SchedulerMapper::Schema::Schema(std::shared_ptr<sqlite3x::sqlite3_connection> connection)
    : SqliteMigration(std::move(connection))
{
    // "IF NOT EXISTS" leaves an existing table as it is, so editing this text does not change the
    // columns of files already created.
    AddScript("CREATE TABLE IF NOT EXISTS broadcasts (id INTEGER PRIMARY KEY, template_uri TEXT, "
              "target TEXT, out_account_ids TEXT, return_path TEXT, dispatch_at DATETIME);");
    AddScript("CREATE INDEX IF NOT EXISTS broadcasts_by_dispatch_at ON broadcasts (dispatch_at);");
}

void SchedulerMapper::Open(const std::filesystem::path& path)
{
    database_.SetPath(path);
    // The path must be set before this connection is taken, or the upgrade would not run on the
    // new file.
    Schema(database_.GetConnection()).Upgrade(-1);
}

void SchedulerMapper::Close()
{
    database_.CloseAllConnections();
}

// One statement: a kill -9 leaves the row stored whole or not at all.
void SchedulerMapper::Insert(const ScheduledBroadcast& broadcast)
{
    database_.ExecuteWithArgs("INSERT INTO broadcasts (template_uri, target, out_account_ids, "
                              "return_path, dispatch_at) VALUES (?, ?, ?, ?, ?);",
                              broadcast.GetTemplateUri(), broadcast.GetTarget().ToText(),
                              broadcast.GetOutAccountIds().Join(" ", "%1%"),
                              broadcast.GetReturnPath(),
                              FormatTimeDefault(broadcast.GetDispatchTime()));
}

std::vector<ScheduledBroadcastRecord> SchedulerMapper::GetDue(const UnreadableRow& unreadable)
{
    std::shared_ptr<sqlite3x::sqlite3_connection> connection = database_.GetConnection();
    // Both sides of the comparison come from FormatTimeDefault, so they must keep one fixed-width
    // format. A row at "20240507T093000" is due when now gives that same text, but not at
    // "20240507T092959".
    sqlite3x::sqlite3_command command(*connection,
                                      "SELECT * FROM broadcasts WHERE dispatch_at <= ?;");
    command.bind(1, FormatTimeDefault(Clock::Instance().Now()));
    sqlite3x::sqlite3_reader reader = command.executereader();
    std::vector<ScheduledBroadcastRecord> due;
    while (reader.read()) {
        // Read outside the try block, so that the id is at hand for the report when the rest of
        // the row fails.
        std::int64_t id = reader.getint64(0);
        // Optional because a ScheduledBroadcast has no default constructor and has to be built
        // inside the try block but used after it.
        std::optional<ScheduledBroadcast> broadcast;
        try {
            broadcast.emplace(ReadBroadcast(reader));
        } catch (...) {
            // The callback must not be empty, and an exception it throws ends the whole query, as
            // it is called from within the handler.
            unreadable(id, DescribeCurrentException());
            continue;
        }
        due.push_back({id, std::move(*broadcast)});
    }
    return due;
}

// One statement: a kill -9 leaves the row or removes it whole.
void SchedulerMapper::Delete(std::int64_t id)
{
    database_.ExecuteWithArgs("DELETE FROM broadcasts WHERE id = ?;", id);
}

} // namespace DeliveryDaemon

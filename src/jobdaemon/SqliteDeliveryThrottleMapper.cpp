/*
 * Keeps each key's throttle rules and its dated deliveries and departures in SQLite, and answers
 * how many fall within the last so many minutes. Opening the file creates missing tables before
 * anything else uses them. Recording adds rows stamped with local time as text; counting and
 * purging both compare those stamps with one cut-off made by FormatTimeMinutesAgo, so all stamps
 * must share one format. Changes of several statements run in one transaction, and counts are
 * clamped to the range of int before they reach the throttle arithmetic.
 */
#include "jobdaemon/SqliteDeliveryThrottleMapper.h"

#include "jobdaemon/LocalTime.h"
#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "utility/time/TimeFormat.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace JobDaemon {

namespace {

// Each index follows its table, since the list runs from top to bottom. IF NOT EXISTS skips a
// table that is already there without comparing columns, so a column added here would not reach
// existing files.
const char* const SchemaStatements[] = {
    "CREATE TABLE IF NOT EXISTS throttle_rules (id INTEGER PRIMARY KEY, key TEXT, "
    "max_delivery_count INTEGER, time_unit_minutes INTEGER);",
    "CREATE INDEX IF NOT EXISTS throttle_rules_by_key ON throttle_rules (key);",
    "CREATE TABLE IF NOT EXISTS deliveries (id INTEGER PRIMARY KEY, key TEXT, delivery_count "
    "INTEGER, delivered_at TIMESTAMP);",
    "CREATE INDEX IF NOT EXISTS deliveries_by_key_delivered_at ON deliveries (key, delivered_at);",
    "CREATE TABLE IF NOT EXISTS departures (id INTEGER PRIMARY KEY, key TEXT, departed_at TIMESTAMP);",
    "CREATE INDEX IF NOT EXISTS departures_by_key_departed_at ON departures (key, departed_at);",
};

// A sum or count beyond int must not wrap into room for more.
int ClampedCount(std::int64_t count)
{
    // A sum of 3000000000 comes back as 2147483647; a bare cast would give -1294967296, which
    // ThrottleRule::GetRemaining reads as nothing delivered.
    return static_cast<int>(std::clamp<std::int64_t>(count, 0, std::numeric_limits<int>::max()));
}

} // namespace

SqliteDeliveryThrottleMapper::SqliteDeliveryThrottleMapper(const std::filesystem::path& path)
{
    Open(path);
}

// A kill -9 during the transaction leaves the file without the new tables or with all of them;
// the next open makes what is missing.
void SqliteDeliveryThrottleMapper::Open(const std::filesystem::path& path)
{
    // The path comes first because the transaction below already works on the new file.
    database_.SetPath(path);
    SqliteDatabase::ScopedTransaction transaction(database_);
    for (const char* statement : SchemaStatements)
        database_.Execute(statement);
    transaction.Commit();
}

void SqliteDeliveryThrottleMapper::CloseAllConnections()
{
    database_.CloseAllConnections();
}

// A key without rules gives an empty vector. The query has no ORDER BY, so callers must not rely
// on the order of the rules.
std::vector<ThrottleRule> SqliteDeliveryThrottleMapper::GetRules(const std::string& key)
{
    // Declared before the command and the reader, so that it is destroyed after both of them.
    auto connection = database_.GetConnection();
    sqlite3x::sqlite3_command command(
        *connection,
        "SELECT max_delivery_count, time_unit_minutes FROM throttle_rules WHERE key = ?;");
    // Parameters are numbered from 1, while the reader's columns below start at 0.
    command.bind(1, key);
    sqlite3x::sqlite3_reader reader = command.executereader();
    std::vector<ThrottleRule> rules;
    while (reader.read())
        rules.emplace_back(reader.getint(0), reader.getint(1));
    return rules;
}

// Replaces the key's whole rule set: the old rows go and the new ones come in one transaction, so
// no reader finds the key without rules in between. An empty vector just removes them.
void SqliteDeliveryThrottleMapper::SetRules(const std::string& key,
                                            const std::vector<ThrottleRule>& rules)
{
    SqliteDatabase::ScopedTransaction transaction(database_);
    database_.ExecuteWithArgs("DELETE FROM throttle_rules WHERE key = ?;", key);
    for (const ThrottleRule& rule : rules)
        database_.ExecuteWithArgs("INSERT INTO throttle_rules (key, max_delivery_count, "
                                  "time_unit_minutes) VALUES (?, ?, ?);",
                                  key, rule.GetMaxDeliveryCount(), rule.GetTimeUnitMinutes());
    transaction.Commit();
}

// Adds up the stored counts, not the rows, because one row can stand for many deliveries. With no
// row in the window SUM gives NULL, which SQLite reads as the integer 0.
int SqliteDeliveryThrottleMapper::GetDeliveredCount(const std::string& key, int minutes)
{
    auto connection = database_.GetConnection();
    sqlite3x::sqlite3_command command(
        *connection,
        "SELECT SUM(delivery_count) FROM deliveries WHERE key = ? AND delivered_at >= ?;");
    command.bind(1, key);
    command.bind(2, FormatTimeMinutesAgo(minutes));
    return ClampedCount(command.executeint64());
}

void SqliteDeliveryThrottleMapper::RecordDeliveries(const std::string& key, int count)
{
    database_.ExecuteWithArgs(
        "INSERT INTO deliveries (key, delivery_count, delivered_at) VALUES (?, ?, ?);", key, count,
        FormatTimeNow());
}

// Deletes strictly before the cut-off, while the counts include it: at 14:03:22 with 60 minutes, a
// row of 13:03:22 is kept and still counted, one of 13:03:21 goes. Pass at least the longest
// window still to be counted, or later counts come out too low.
void SqliteDeliveryThrottleMapper::PurgeDeliveries(const std::string& key, int minutes)
{
    // Taken once, so that both tables are cut at the same second.
    const std::string before = FormatTimeMinutesAgo(minutes);
    SqliteDatabase::ScopedTransaction transaction(database_);
    database_.ExecuteWithArgs("DELETE FROM deliveries WHERE key = ? AND delivered_at < ?;", key,
                              before);
    database_.ExecuteWithArgs("DELETE FROM departures WHERE key = ? AND departed_at < ?;", key,
                              before);
    transaction.Commit();
}

int SqliteDeliveryThrottleMapper::GetDepartedCount(const std::string& key, int minutes)
{
    auto connection = database_.GetConnection();
    sqlite3x::sqlite3_command command(
        *connection, "SELECT COUNT(*) FROM departures WHERE key = ? AND departed_at >= ?;");
    command.bind(1, key);
    command.bind(2, FormatTimeMinutesAgo(minutes));
    return ClampedCount(command.executeint64());
}

// One transaction: a kill -9 leaves all of the departures recorded or none.
void SqliteDeliveryThrottleMapper::RecordDepartures(
    const std::string& key, const std::vector<boost::posix_time::ptime>& times)
{
    SqliteDatabase::ScopedTransaction transaction(database_);
    // Each departure is one row with the time the caller gives, not the time of recording, which
    // is why GetDepartedCount counts rows.
    for (const boost::posix_time::ptime& time : times)
        database_.ExecuteWithArgs("INSERT INTO departures (key, departed_at) VALUES (?, ?);", key,
                                  FormatTimeDefault(time));
    transaction.Commit();
}

std::string SqliteDeliveryThrottleMapper::FormatTimeNow()
{
    return FormatTimeDefault(NowToTheSecond());
}

// A window reaching back before the calendar's start covers every stored delivery: the empty
// text sorts before any date.
std::string SqliteDeliveryThrottleMapper::FormatTimeMinutesAgo(int minutes)
{
    try {
        // Boost's calendar begins in 1400, so 2147483647 minutes, about 4083 years, reach before
        // it and the subtraction throws.
        return FormatTimeDefault(NowToTheSecond() - boost::posix_time::minutes(minutes));
    } catch (const std::out_of_range&) {
        return "";
    }
}

} // namespace JobDaemon

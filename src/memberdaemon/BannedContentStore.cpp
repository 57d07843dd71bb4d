/*
 * Keeps a list of texts in one SQLite table, which is read whole and replaced whole. Open has to
 * come first: the other operations reach the database through GetDatabase, which throws until
 * then.
 */
#include "memberdaemon/BannedContentStore.h"

#include "memberdaemon/SharedDatabase.h"

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"

#include <stdexcept>
#include <utility>

BannedContentStore::BannedContentStore() = default;

void BannedContentStore::Open(const std::filesystem::path& path)
{
    std::shared_ptr<SqliteDatabase> database = MemberDaemon::GetSharedDatabase(path);
    database->Execute(
        "CREATE TABLE IF NOT EXISTS banned_content (id INTEGER PRIMARY KEY, content TEXT);");
    // Set last, so that a failure to create the table leaves the store on the database it had
    // before.
    database_ = std::move(database);
}

SqliteDatabase& BannedContentStore::GetDatabase() const
{
    if (!database_)
        throw std::runtime_error("The store of banned content is not open.");
    return *database_;
}

std::vector<BannedContentStore::Record> BannedContentStore::LoadAll()
{
    auto connection = GetDatabase().GetConnection();
    sqlite3x::sqlite3_command command(*connection, "SELECT id, content FROM banned_content;");
    sqlite3x::sqlite3_reader reader = command.executereader();
    std::vector<Record> records;
    while (reader.read())
        records.push_back({reader.getint64(0), reader.getstring(1)});
    return records;
}

void BannedContentStore::ForEach(
    const std::function<void(std::int64_t, const std::string&)>& function)
{
    // LoadAll has finished its query before the first call, so the function runs with no reader
    // open.
    for (const Record& record : LoadAll())
        function(record.id, record.content);
}

void BannedContentStore::SaveAll(const std::vector<std::string>& contents)
{
    SqliteDatabase& database = GetDatabase();
    SqliteDatabase::ScopedTransaction transaction(database);
    // Emptying the table makes SQLite number from 1 again: two texts get ids 1 and 2, whatever ids
    // were there before.
    database.Execute("DELETE FROM banned_content;");
    for (const std::string& content : contents)
        database.ExecuteWithArgs("INSERT INTO banned_content (content) VALUES (?);", content);
    // An exception before this point skips the commit, so the deletion does not take effect
    // either.
    transaction.Commit();
}

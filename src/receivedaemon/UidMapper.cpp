/*
 * Keeps pairs of account id and UID in SQLite and answers whether a pair is known. The writes go
 * through ExecuteForAccount, which checks the account, runs one statement and commits, while the
 * reads call ValidateAccountId themselves. The table must exist before any other method runs, so
 * EnsureTable comes first.
 */
#include "receivedaemon/UidMapper.h"

#include "receivedaemon/ValidateAccountId.h"

#include "sqlite3x/SqliteDatabase.h"
#include "utility/log/DebugTrace.h"

#include <vector>

namespace ReceiveDaemon::Implementation {

UidMapper::UidMapper(SqliteDatabase& database) : database_(database) {}

void UidMapper::EnsureTable()
{
    auto connection = database_.GetConnection();
    if (connection->tableexists("uids"))
        return;
    // Both in one transaction: a crash leaves either no table or the table with its index.
    SqliteDatabase::ScopedTransaction work(database_);
    connection->executenonquery("CREATE TABLE uids (account_id INTEGER, uid TEXT);");
    // With the account id as its leading column, the index serves the searches by account and UID
    // as well as those by account alone in ForEachUid and DeleteAccountUids.
    connection->executenonquery(
        "CREATE INDEX IF NOT EXISTS uids_by_account_id_uid ON uids (account_id, uid);");
    work.Commit();
}

void UidMapper::AddUid(std::int64_t accountId, const std::string& uid)
{
    ExecuteForAccount(database_, accountId, "INSERT INTO uids (account_id, uid) VALUES (?, ?);",
                      {uid});
}

bool UidMapper::HasUid(std::int64_t accountId, const std::string& uid)
{
    auto connection = database_.GetConnection();
    ValidateAccountId(*connection, accountId);
    sqlite3x::sqlite3_command count(*connection,
                                    "SELECT COUNT (*) FROM uids WHERE account_id = ? AND uid = ?;");
    count.bind(1, accountId);
    count.bind(2, uid);
    return count.executeint64() > 0;
}

void UidMapper::RemoveUid(std::int64_t accountId, const std::string& uid)
{
    if (ExecuteForAccount(database_, accountId,
                          "DELETE FROM uids WHERE account_id = ? AND uid = ?;", {uid}) == 0) {
        DebugTraceLocation();
        DebugTrace("No such message ID %s\n", uid.c_str());
    }
}

void UidMapper::RemoveUids(std::int64_t accountId, const std::vector<std::string>& uids)
{
    // An empty list returns before any account check, so it raises nothing even for an account
    // that does not exist.
    if (uids.empty())
        return;
    // Each RemoveUid opens a transaction that joins this one. An exception on, say, the third UID
    // skips the Commit below, so the first two removals are not kept either.
    SqliteDatabase::ScopedTransaction work(database_);
    for (const std::string& uid : uids)
        RemoveUid(accountId, uid);
    work.Commit();
}

void UidMapper::ForEachUid(std::int64_t accountId, const UidFunction& function)
{
    // The inner block ends the reader before the first call, so no SELECT is still open on the
    // table while the function changes it.
    std::vector<std::string> uids;
    {
        auto connection = database_.GetConnection();
        ValidateAccountId(*connection, accountId);
        sqlite3x::sqlite3_command select(*connection, "SELECT uid FROM uids WHERE account_id = ?;");
        select.bind(1, accountId);
        sqlite3x::sqlite3_reader reader = select.executereader();
        while (reader.read())
            uids.push_back(reader.getstring(0));
    }
    for (const std::string& uid : uids)
        function(uid);
}

void UidMapper::DeleteAccountUids(std::int64_t accountId)
{
    ExecuteForAccount(database_, accountId, "DELETE FROM uids WHERE account_id = ?;");
}

} // namespace ReceiveDaemon::Implementation

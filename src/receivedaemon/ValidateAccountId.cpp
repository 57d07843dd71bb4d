/*
 * Ties each statement on an account's rows to a check that the account exists, with the failure
 * reported as an exception.
 */
#include "receivedaemon/ValidateAccountId.h"

#include "receivedaemon/Exception.h"

#include "sqlite3x/SqliteDatabase.h"

namespace ReceiveDaemon::Implementation {

void ValidateAccountId(sqlite3x::sqlite3_connection& connection, std::int64_t accountId)
{
    if (accountId == -1)
        throw Exception(kAccountNotSavedText);
    sqlite3x::sqlite3_command count(connection, "SELECT COUNT (*) FROM accounts WHERE id = ?;");
    count.bind(1, accountId);
    if (count.executeint64() == 0)
        throw Exception(kAccountMissingText);
}

int ExecuteForAccount(SqliteDatabase& database, std::int64_t accountId, std::string_view sql,
                      std::initializer_list<std::string_view> texts)
{
    // Opened before the check, so that the account cannot vanish between check and statement; an
    // exception from either skips the Commit.
    SqliteDatabase::ScopedTransaction work(database);
    auto connection = database.GetConnection();
    ValidateAccountId(*connection, accountId);
    sqlite3x::sqlite3_command command(*connection, sql);
    command.bind(1, accountId);
    // Parameter 1 is taken by the account id, so the increment comes first: the single text of
    // AddUid goes to parameter 2.
    int index = 1;
    for (std::string_view text : texts)
        command.bind(++index, text);
    int changed = command.executenonquery();
    work.Commit();
    return changed;
}

} // namespace ReceiveDaemon::Implementation

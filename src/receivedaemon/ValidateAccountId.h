// The check that every write to the UID list or the inbox of an account runs first, so that no
// row is ever added for an account that was never saved or has been deleted.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

class SqliteDatabase;

namespace sqlite3x {
class sqlite3_connection;
}

namespace ReceiveDaemon::Implementation {

inline constexpr const char* kAccountNotSavedText =
    "Internal error: must save the account before receiving";
inline constexpr const char* kAccountMissingText = "Account does not exist or has been deleted";

// Throws Exception kAccountNotSavedText for id -1 and kAccountMissingText when the accounts table
// holds no row of that id.
void ValidateAccountId(sqlite3x::sqlite3_connection& connection, std::int64_t accountId);

// Runs one statement of the account on the calling thread's connection, in one transaction with
// the check before it (or in the caller's open transaction): the account id bound to parameter 1,
// the texts to the parameters after it. Returns the number of rows changed.
int ExecuteForAccount(SqliteDatabase& database, std::int64_t accountId, std::string_view sql,
                      std::initializer_list<std::string_view> texts = {});

} // namespace ReceiveDaemon::Implementation

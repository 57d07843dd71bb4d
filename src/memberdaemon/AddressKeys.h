// The stored identity of an address (AddressIdentity.h) beside the address as written: the
// member store's column "email_key" and the blocked list's "address_key". The program writes it
// with every row; a file of an older version gets it from each stored address by the SQL
// function below, inside the upgrade's transaction.
#pragma once

#include "sqlite3x/Sqlite3Connection.h"

namespace MemberDaemon {

inline constexpr const char* kAddressKeyColumn = "email_key";

// Makes "address_identity(text)" known to the connection: AddressIdentity of the text, NULL for
// NULL.
void RegisterAddressIdentityFunction(sqlite3x::sqlite3_connection& connection);

// Sets "email_key" of every row of table "members" from its "email".
void FillAddressKeys(sqlite3x::sqlite3_connection& connection);

} // namespace MemberDaemon

// The stored identity of an address (AddressIdentity.h) beside the address as written: the
// member store's column "email_key" and the blocked list's "address_key". The program writes it
// with every row; a file of an older version gets it from each stored address by the SQL
// function below, inside the upgrade's transaction, and a row that lacks it in a file of this
// version gets it when the file is opened.
#pragma once

#include "sqlite3x/Sqlite3Connection.h"

namespace MemberDaemon {

inline constexpr const char* kAddressKeyColumn = "email_key";

// The start of a query over the owner ids of table "members" (the lists that have members):
// "owners(id)" walks the owner index from one id to the next, a seek each, and ends with NULL.
inline constexpr const char* kEachOwnerId =
    "WITH RECURSIVE owners(id) AS (SELECT (SELECT MIN(owner_id) FROM members) UNION ALL SELECT "
    "(SELECT MIN(owner_id) FROM members WHERE owner_id > owners.id) FROM owners WHERE owners.id "
    "IS NOT NULL) ";

// Makes "address_identity(text)" known to the connection: AddressIdentity of the text, NULL for
// NULL.
void RegisterAddressIdentityFunction(sqlite3x::sqlite3_connection& connection);

// Sets "email_key" of every row of table "members" from its "email".
void FillAddressKeys(sqlite3x::sqlite3_connection& connection);

// Whether a row of table "members" has no "email_key" (a row that another program or a person
// wrote into a file of this version). A few seeks in the index of owners and identities, two for
// each list, however many members the file holds.
bool HasMissingAddressKeys(sqlite3x::sqlite3_connection& connection);
// Sets "email_key" of the rows that have none; the number of rows set. Reads every row.
int FillMissingAddressKeys(sqlite3x::sqlite3_connection& connection);

} // namespace MemberDaemon

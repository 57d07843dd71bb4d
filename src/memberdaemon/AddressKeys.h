// The stored identity of an address (AddressIdentity.h) beside the address as written: the
// member store's column "email_key" and the blocked list's "address_key". The program writes it
// with every row; a file of an older version gets it from each stored address by the SQL
// function below, inside the upgrade's transaction, and a row that lacks it in a file of this
// version gets it when the file is opened.
//
// Other programs (a SQLite browser, a script) write the file too, and know nothing of the
// identity: a trigger kept in the file forgets a row's identity when its address is changed
// without it, so that the next opening gives the row the identity of its new address; and once
// another program changed the file in any way (the file's change counter is not where this
// program's own writes left it, sqlite3x/OwnWrites.h), the member store checks every row's
// identity (CorrectAddressKeys) before it looks rows up by identity. Where it could not check,
// whoever takes rows as one mailbox checks that each row's own address gives that identity
// (AddressHasIdentity), so that a row stored with another address's identity stays its own. The
// identity only finds candidates: whatever changes rows for an address checks each row's own
// address when it writes it (SqliteMemberMapper::FindIdsOfMailbox, MemberRecord::GetChosenFor),
// whatever the note of own writes says.
#pragma once

#include "sqlite3x/Sqlite3Connection.h"

#include <string_view>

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

// Whether the address gives the identity. Callers leave rows without an address out, in SQL.
bool AddressHasIdentity(std::string_view address, std::string_view identity);

// The trigger that sets "email_key" to NULL when another program changes a row's address and
// leaves its identity as it was (a change of ASCII letter case alone keeps it). Plain SQL, so
// that every program that writes the file can run it. Our own writes set both together, and set
// the identity again where the trigger forgot one that stays (UpdateRow).
void CreateAddressKeyTrigger(sqlite3x::sqlite3_connection& connection);
bool HasAddressKeyTrigger(sqlite3x::sqlite3_connection& connection);

// Whether a row of table "members" lacks its "email_key": NULL, or empty beside an address (a row
// that another program or a person wrote into a file of this version). A few seeks in the index
// of owners and identities, three for each list, however many members the file holds.
bool HasMissingAddressKeys(sqlite3x::sqlite3_connection& connection);

// What a pass over the identities changed.
struct GivenAddressKeys {
    int given = 0;          // rows given the identity of their address
    int withoutAddress = 0; // rows without an address, marked with the empty identity once
};
// Gives the rows that lack it their identity. A row without an address is given the empty one,
// which no address finds and which is not missing, so the next opening leaves it alone. Reads
// every row.
GivenAddressKeys FillMissingAddressKeys(sqlite3x::sqlite3_connection& connection);
// As FillMissingAddressKeys, for every row whose identity is not its address's: once, where the
// file did not keep the trigger (written by an older version), since addresses changed outside
// before could not be seen. Reads every row and works out each identity.
GivenAddressKeys CorrectAddressKeys(sqlite3x::sqlite3_connection& connection);

} // namespace MemberDaemon

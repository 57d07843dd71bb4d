#include "memberdaemon/AddressKeys.h"

#include "utility/address/AddressIdentity.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace MemberDaemon {

namespace {

void AddressIdentityFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    const std::string identity = AddressIdentity(
        std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]))));
    sqlite3_result_text64(context, identity.data(), identity.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

} // namespace

void RegisterAddressIdentityFunction(sqlite3x::sqlite3_connection& connection)
{
    connection.registerfunction("address_identity", 1, AddressIdentityFunction);
}

void FillAddressKeys(sqlite3x::sqlite3_connection& connection)
{
    RegisterAddressIdentityFunction(connection);
    connection.executenonquery("UPDATE members SET email_key = address_identity(email);");
}

// The index sorts a missing identity first within each owner, so one seek per owner finds it; the
// owners are walked in the index from one to the next (each a seek), and the rows without an owner
// are one seek more. No row is read.
bool HasMissingAddressKeys(sqlite3x::sqlite3_connection& connection)
{
    return connection.executeint(
               std::string(kEachOwnerId) +
               "SELECT EXISTS (SELECT 1 FROM members WHERE owner_id IS NULL AND email_key IS "
               "NULL) OR EXISTS (SELECT 1 FROM owners WHERE EXISTS (SELECT 1 FROM members WHERE "
               "owner_id = owners.id AND email_key IS NULL));") != 0;
}

int FillMissingAddressKeys(sqlite3x::sqlite3_connection& connection)
{
    RegisterAddressIdentityFunction(connection);
    return connection.executenonquery(
        "UPDATE members SET email_key = address_identity(email) WHERE email_key IS NULL;");
}

} // namespace MemberDaemon

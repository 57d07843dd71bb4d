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

} // namespace MemberDaemon

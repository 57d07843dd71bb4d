#include "memberdaemon/AddressKeys.h"

#include "utility/address/AddressIdentity.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/Utf8.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace MemberDaemon {

namespace {

constexpr const char* kAddressKeyTrigger = "members_address_changed";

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

// A row lacks its identity when it has none, or the empty one beside an address.
constexpr const char* kLacksKey = "(email_key IS NULL OR (email_key = '' AND email <> ''))";

GivenAddressKeys GiveAddressKeys(sqlite3x::sqlite3_connection& connection,
                                 const std::string& wrongKey)
{
    RegisterAddressIdentityFunction(connection);
    GivenAddressKeys given;
    given.withoutAddress = connection.executenonquery(
        "UPDATE members SET email_key = '' WHERE email IS NULL AND email_key IS NOT '' AND " +
        wrongKey + ";");
    given.given = connection.executenonquery(
        "UPDATE members SET email_key = address_identity(email) WHERE email IS NOT NULL AND " +
        wrongKey + ";");
    return given;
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

// Nearly every address is ASCII: compared with the identity letter by letter, without making it.
bool AddressHasIdentity(std::string_view address, std::string_view identity)
{
    if (!IsAsciiText(address))
        return AddressIdentity(address) == identity;
    if (address.size() != identity.size())
        return false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (ToLowerAscii(address[i]) != identity[i])
            return false;
    }
    return true;
}

// NOCASE folds ASCII letters alone, as the identity does in the part before the "@"; a change of
// more than their case may give another mailbox, and the next opening works it out. A collation,
// not lower(): a function in the trigger makes SQLite keep a statement journal for every update
// of an address, which took twice the time of the update.
void CreateAddressKeyTrigger(sqlite3x::sqlite3_connection& connection)
{
    connection.executenonquery(
        std::string("CREATE TRIGGER IF NOT EXISTS ") + kAddressKeyTrigger +
        " AFTER UPDATE OF email ON members WHEN NEW.email_key IS OLD.email_key AND NEW.email IS "
        "NOT OLD.email COLLATE NOCASE BEGIN UPDATE members SET email_key = NULL WHERE id = "
        "NEW.id; END;");
}

bool HasAddressKeyTrigger(sqlite3x::sqlite3_connection& connection)
{
    return connection.tableexists(kAddressKeyTrigger);
}

// The index sorts a missing identity first within each owner, and the empty one right after it,
// so two seeks per owner find them (the few rows under the empty identity are read for their
// address); the owners are walked in the index from one to the next (each a seek), and the rows
// without an owner are two seeks more.
bool HasMissingAddressKeys(sqlite3x::sqlite3_connection& connection)
{
    return connection.executeint(
               std::string(kEachOwnerId) +
               "SELECT EXISTS (SELECT 1 FROM members WHERE owner_id IS NULL AND email_key IS "
               "NULL) OR EXISTS (SELECT 1 FROM members WHERE owner_id IS NULL AND email_key = '' "
               "AND email <> '') OR EXISTS (SELECT 1 FROM owners WHERE EXISTS (SELECT 1 FROM "
               "members WHERE owner_id = owners.id AND email_key IS NULL) OR EXISTS (SELECT 1 "
               "FROM members WHERE owner_id = owners.id AND email_key = '' AND email <> ''));") !=
           0;
}

GivenAddressKeys FillMissingAddressKeys(sqlite3x::sqlite3_connection& connection)
{
    return GiveAddressKeys(connection, kLacksKey);
}

GivenAddressKeys CorrectAddressKeys(sqlite3x::sqlite3_connection& connection)
{
    return GiveAddressKeys(connection,
                           "(email IS NULL OR email_key IS NOT address_identity(email))");
}

} // namespace MemberDaemon

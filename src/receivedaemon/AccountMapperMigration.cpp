/*
 * Gives the base class the two schema scripts of the accounts table, oldest first, for its Upgrade
 * to run.
 */
#include "receivedaemon/AccountMapperMigration.h"

#include <utility>

namespace ReceiveDaemon::Implementation {

AccountMapperMigration::AccountMapperMigration(
    std::shared_ptr<sqlite3x::sqlite3_connection> connection)
    : SqliteMigration(std::move(connection))
{
    AddScript("CREATE TABLE IF NOT EXISTS accounts (id INTEGER PRIMARY KEY, host_name TEXT, "
              "login TEXT, password TEXT, port INTEGER, timeout INTEGER, email_address TEXT, "
              "mode INTEGER, display_name TEXT, forward_address_list TEXT);");
    // ADD COLUMN appends "type" last, where the store reads it by position. The name must match an
    // AccountTypeList entry, or migrated accounts cannot be loaded.
    AddScript("ALTER TABLE accounts ADD COLUMN type TEXT;\n"
              "UPDATE accounts SET type = 'class ReceiveDaemon::PopAccount';");
}

} // namespace ReceiveDaemon::Implementation

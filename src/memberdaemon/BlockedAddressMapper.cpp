#include "memberdaemon/BlockedAddressMapper.h"

#include "memberdaemon/AddressKeys.h"
#include "memberdaemon/SharedDatabase.h"

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "utility/address/AddressIdentity.h"

#include <utility>

namespace DataLayer {

namespace {

const char* const kCreateTableScript =
    "CREATE TABLE IF NOT EXISTS blocked (id INTEGER PRIMARY KEY, address TEXT UNIQUE);\n";

// The table is made anew with the case-blind column; ids are assigned anew as rows are copied.
const char* const kCaseBlindAddressScript =
    "ALTER TABLE blocked RENAME TO blocked_;\n"
    "DROP INDEX IF EXISTS BlockedByAddress;\n"
    "CREATE TABLE blocked (id INTEGER PRIMARY KEY, address TEXT UNIQUE COLLATE NOCASE);\n"
    "INSERT OR IGNORE INTO blocked (address) SELECT address FROM blocked_;\n"
    "DROP TABLE blocked_;\n";

// Each address gets its identity, by which it is looked for from then on.
const char* const kAddressKeyScript =
    "ALTER TABLE blocked ADD COLUMN address_key TEXT;\n"
    "UPDATE blocked SET address_key = address_identity(address);\n"
    "CREATE INDEX blocked_by_address_key ON blocked (address_key);\n";

} // namespace

BlockedAddressMapper::Schema::Schema(std::shared_ptr<sqlite3x::sqlite3_connection> connection)
    : SqliteMigration(connection)
{
    MemberDaemon::RegisterAddressIdentityFunction(*connection);
    AddScript(kCreateTableScript);
    AddScript(kCaseBlindAddressScript);
    AddScript(kAddressKeyScript);
}

BlockedAddressMapper::BlockedAddressMapper(const std::filesystem::path& path,
                                           DataChangeSignals* signals)
    : signals_(signals)
{
    Open(path);
}

void BlockedAddressMapper::Open(const std::filesystem::path& path)
{
    std::lock_guard lock(storeMutex_);
    std::shared_ptr<SqliteDatabase> database = MemberDaemon::GetSharedDatabase(path);
    Schema(database->GetConnection()).Upgrade(-1);
    database_ = std::move(database);
}

void BlockedAddressMapper::Close()
{
    std::lock_guard lock(storeMutex_);
    database_->CloseAllConnections();
}

bool BlockedAddressMapper::Contains(const std::string& address)
{
    std::lock_guard lock(storeMutex_);
    auto connection = database_->GetConnection();
    const std::string identity = AddressIdentity(address);
    sqlite3x::sqlite3_command command(*connection,
                                      "SELECT 1 FROM blocked WHERE address_key = ? LIMIT 1;");
    command.bind(1, std::string_view(identity));
    sqlite3x::sqlite3_reader reader = command.executereader();
    return reader.read();
}

// The test and the insert share one transaction, so that another process adding the same
// address in between cannot make the insert fail on the unique column.
void BlockedAddressMapper::InsertIfMissing(const std::string& address)
{
    SqliteDatabase::ScopedTransaction transaction(*database_);
    if (!Contains(address))
        database_->ExecuteWithArgs("INSERT INTO blocked (address, address_key) VALUES (?, ?);",
                                   address, AddressIdentity(address));
    transaction.Commit();
}

void BlockedAddressMapper::Add(const std::string& address)
{
    std::lock_guard lock(storeMutex_);
    InsertIfMissing(address);
    if (signals_)
        signals_->BlockedAddressAdded(address);
}

void BlockedAddressMapper::AddMany(const std::vector<std::string>& addresses)
{
    if (addresses.empty())
        return;
    {
        std::lock_guard lock(storeMutex_);
        SqliteDatabase::ScopedTransaction transaction(*database_);
        for (const std::string& address : addresses)
            InsertIfMissing(address);
        transaction.Commit();
    }
    AnnounceBatch(addresses);
}

// The batch the listeners were told of always ends, also when one of them failed on an address.
void BlockedAddressMapper::AnnounceBatch(const std::vector<std::string>& addresses)
{
    if (!signals_)
        return;
    signals_->BlockedBatchBegin();
    try {
        for (const std::string& address : addresses)
            signals_->BlockedAddressAdded(address);
    } catch (...) {
        signals_->BlockedBatchEnd();
        throw;
    }
    signals_->BlockedBatchEnd();
}

void BlockedAddressMapper::Remove(const std::string& address)
{
    std::lock_guard lock(storeMutex_);
    database_->ExecuteWithArgs("DELETE FROM blocked WHERE address_key = ?;",
                               AddressIdentity(address));
}

void BlockedAddressMapper::RemoveMany(const std::vector<std::string>& addresses)
{
    std::lock_guard lock(storeMutex_);
    SqliteDatabase::ScopedTransaction transaction(*database_);
    for (const std::string& address : addresses)
        Remove(address);
    transaction.Commit();
}

// The read runs in a transaction that is never committed: the count and the rows see one state
// of the file.
std::vector<std::string> BlockedAddressMapper::GetAll()
{
    std::lock_guard lock(storeMutex_);
    SqliteDatabase::ScopedTransaction transaction(*database_);
    std::vector<std::string> addresses;
    addresses.reserve(
        static_cast<std::size_t>(database_->ExecuteInt("SELECT COUNT (*) FROM blocked;")));
    auto connection = database_->GetConnection();
    // In the order of their rows: with the identities beside them, SQLite would otherwise read
    // the addresses from their index, in the order of the letters.
    sqlite3x::sqlite3_command command(*connection, "SELECT address FROM blocked ORDER BY id;");
    sqlite3x::sqlite3_reader reader = command.executereader();
    while (reader.read())
        addresses.push_back(reader.getstring(0));
    return addresses;
}

} // namespace DataLayer

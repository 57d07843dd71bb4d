// The mapper's life cycle, its schema and the custom-field columns.
#include "memberdaemon/SqliteMemberMapper.h"

#include "memberdaemon/AddressKeys.h"
#include "memberdaemon/CustomFieldNames.h"
#include "memberdaemon/HeldMemberIds.h"
#include "memberdaemon/SharedDatabase.h"
#include "memberdaemon/SqlIdentifier.h"

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3ReadTransaction.h"
#include "sqlite3x/OwnWrites.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "utility/log/Log.h"
#include "utility/text/AsciiCase.h"

#include <algorithm>
#include <stdexcept>

namespace MemberDaemon {

namespace {

// Version 2: the table and its indexes. "email_key" holds each member's AddressIdentity (the
// address as written stays in "email"), and lookups by address use its index.
const char* const kCreateTable =
    "CREATE TABLE IF NOT EXISTS members (id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT "
    "DEFAULT 'Enter an email here', first TEXT, middle TEXT, last TEXT, notes TEXT, is_active "
    "INTEGER default 1, current_fup_id TEXT, last_reply_at DATETIME, opt_in_headers TEXT, "
    "subscribed_at DATETIME, current_fup_at DATETIME, current_fup_status INTEGER DEFAULT 0, "
    "is_fup_stopped INTEGER DEFAULT 0, last_sent_fup_id TEXT, last_sent_fup_at DATETIME, "
    "owner_id TEXT, email_key TEXT);";
const struct {
    const char* name;
    const char* columns;
} kIndexes[] = {
    {"members_by_owner_id", "(owner_id)"},
    {"members_by_owner_id_email_key", "(owner_id, email_key)"},
};
// Version 1 found addresses by this index, ignoring ASCII case only.
const char* const kVersionOneAddressIndex = "members_by_owner_id_email_nocase_and";

std::string JoinQuoted(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty())
            joined += ", ";
        joined += QuoteIdentifier(name);
    }
    return joined;
}

void LogGivenAddressKeys(const GivenAddressKeys& given, const std::filesystem::path& path)
{
    if (given.given > 0)
        WriteLog(LogLevel::Info,
                 "%d member(s) in %s were stored without the identity of their address and were "
                 "given it.\n",
                 given.given, path.string().c_str());
    if (given.withoutAddress > 0)
        WriteLog(LogLevel::Warning,
                 "%d member(s) in %s are stored without an address: they are left as they are, "
                 "and no address finds them.\n",
                 given.withoutAddress, path.string().c_str());
}

} // namespace

SqliteMemberMapper::SqliteMemberMapper(const std::filesystem::path& path,
                                       DataChangeSignals* signals)
    : signals_(signals)
{
    Open(path);
}

SqliteMemberMapper::SqliteMemberMapper(const SqliteMemberMapper& other)
    : signals_(other.signals_), database_(other.database_), path_(other.path_)
{
    EnsureSchema();
}

SqliteMemberMapper& SqliteMemberMapper::operator=(const SqliteMemberMapper& other)
{
    if (this != &other) {
        signals_ = other.signals_;
        database_ = other.database_;
        path_ = other.path_;
        EnsureSchema();
    }
    return *this;
}

SqliteMemberMapper::~SqliteMemberMapper() = default;

void SqliteMemberMapper::Open(const std::filesystem::path& path)
{
    database_ = GetSharedDatabase(path);
    database_->FollowOwnWrites();
    path_ = path;
    EnsureSchema();
    bool unheldIds = false;
    bool keysToGive = false;
    bool keysUnknown = false;
    {
        // One read transaction: alone, each question would take the file's lock again, which is
        // most of what it costs.
        auto connection = database_->GetConnection();
        sqlite3x::sqlite3_read_transaction reading(*connection);
        unheldIds = HasUnheldMemberIds(*connection);
        keysToGive = !HasAddressKeyTrigger(*connection) || HasMissingAddressKeys(*connection);
        keysUnknown = !AddressKeysKnown(*connection);
    }
    if (unheldIds)
        GiveHeldIds();
    if (keysUnknown) {
        LeaveWriteAheadLog();
        CorrectAddressKeysChangedOutside();
    }
    else if (keysToGive)
        GiveMissingAddressKeys();
}

void SqliteMemberMapper::GiveHeldIdsToRowsStoredSince()
{
    bool unheldIds = false;
    {
        auto connection = database_->GetConnection();
        sqlite3x::sqlite3_read_transaction reading(*connection);
        unheldIds = HasUnheldMemberIds(*connection);
    }
    if (unheldIds)
        GiveHeldIds();
}

void SqliteMemberMapper::Close()
{
    database_->CloseAllConnections();
}

bool SqliteMemberMapper::UsesSameDatabaseAs(const SqliteMemberMapper& other) const
{
    return database_ == other.database_;
}

// A file of version 1 (the Windows program's too) gets the column of identities, filled from
// every stored address, its index in place of version 1's and the trigger that keeps them true,
// all in one transaction: a kill leaves the file as it was or wholly at version 2. Stored
// addresses are not touched. A table that had the column already keeps its identities; the
// opening checks them once, as it does for any file without the trigger.
void SqliteMemberMapper::EnsureSchema()
{
    if (database_->GetConnection()->getuserversion() >= SchemaVersion)
        return;
    SqliteDatabase::ScopedTransaction transaction(*database_);
    if (database_->GetConnection()->getuserversion() >= SchemaVersion)
        return; // another thread was first
    database_->Execute(kCreateTable);
    const std::vector<std::string> columns = GetColumnNames(false);
    if (std::find(columns.begin(), columns.end(), kAddressKeyColumn) == columns.end()) {
        database_->Execute("ALTER TABLE members ADD COLUMN email_key TEXT;");
        FillAddressKeys(*database_->GetConnection());
        CreateAddressKeyTrigger(*database_->GetConnection());
    }
    CreateIndexes();
    database_->Execute(std::string("DROP INDEX IF EXISTS ") + kVersionOneAddressIndex + ";");
    database_->Execute("PRAGMA user_version=" + std::to_string(SchemaVersion) + ";");
    transaction.Commit();
}

// Rows that another program stored under ids this program cannot hold get held ids, all in one
// transaction: a kill -9 leaves every one of them as it was, and the next opening gives them
// again. Only a file that has them is written (asking takes a few seeks).
void SqliteMemberMapper::GiveHeldIds()
{
    SqliteDatabase::ScopedTransaction transaction(*database_);
    const std::vector<UnheldMemberId> rows = GiveHeldMemberIds(*database_->GetConnection());
    transaction.Commit();
    int left = 0;
    for (const UnheldMemberId& row : rows) {
        if (row.givenId < 0) {
            ++left;
            continue;
        }
        WriteLog(LogLevel::Warning,
                 "The member %s in %s was stored under the id %lld, which this program cannot "
                 "hold (it holds 0 to %lld), and was given the id %lld.\n",
                 row.email.c_str(), path_.string().c_str(), static_cast<long long>(row.storedId),
                 static_cast<long long>(kGreatestMemberId), static_cast<long long>(row.givenId));
    }
    if (left > 0)
        WriteLog(LogLevel::Error,
                 "%d member(s) in %s are stored under ids this program cannot hold, and no free "
                 "id is left for them: they stay as they are and reading them fails; deleting as "
                 "many members makes room for them when their list is opened again.\n",
                 left, path_.string().c_str());
}

// A row that another program (or a person) wrote into a file of this version without its identity
// would be found by no address. Only a file that has such rows is written (asking takes a few
// seeks in the index), in one transaction: a kill -9 leaves them without it, and the next opening
// gives it again. A file without the trigger (an older version's) has every identity checked
// once, in the transaction that adds the trigger.
void SqliteMemberMapper::GiveMissingAddressKeys()
{
    const auto connection = database_->GetConnection();
    SqliteDatabase::ScopedTransaction transaction(*database_);
    GivenAddressKeys given;
    if (HasAddressKeyTrigger(*connection)) { // another process may have added it meanwhile
        given = FillMissingAddressKeys(*connection);
    } else {
        given = CorrectAddressKeys(*connection);
        CreateAddressKeyTrigger(*connection);
    }
    transaction.Commit();
    LogGivenAddressKeys(given, path_);
}

// Another program may have put the file in WAL mode, which keeps in the file itself; there the
// file's change counter no longer follows the commits, and every lookup would check every row.
// The program's own mode comes back while nobody else has the file open; otherwise the checks
// go on until it can.
void SqliteMemberMapper::LeaveWriteAheadLog()
{
    auto connection = database_->GetConnection();
    sqlite3x::sqlite3_command mode(*connection, "PRAGMA journal_mode;");
    if (ToLowerAscii(mode.executestring()) != "wal")
        return;
    try {
        sqlite3x::sqlite3_command back(*connection, "PRAGMA journal_mode=DELETE;");
        WriteLog(LogLevel::Info, "%s was in WAL mode, which another program set; now %s.\n",
                 path_.string().c_str(), back.executestring().c_str());
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Warning,
                 "%s stays in WAL mode, which another program set (%s): each lookup by address "
                 "checks every member's identity.\n",
                 path_.string().c_str(), error.what());
    }
}

// The counter is read through the file's shared lock, which the data version's read takes
// outside a transaction; a file in memory has no other writer.
bool SqliteMemberMapper::AddressKeysKnown(sqlite3x::sqlite3_connection& connection)
{
    const std::shared_ptr<sqlite3x::OwnWrites> ownWrites = database_->GetOwnWrites();
    if (!ownWrites)
        return true;
    connection.executeint("PRAGMA data_version;");
    const std::optional<sqlite3x::FileState> state = connection.filestate();
    return state && ownWrites->IsKnown(*state);
}

// Another program may have copied a key from another row, changed an address and its key
// together, or stored a row with a borrowed key or one in capitals: each would be found by
// another address or by none. The whole check reads every row (a second or so for a million),
// so it runs only once the file was changed outside; in one transaction, so a kill -9 leaves
// the rows as they were and the file unvouched for, and the next opening checks again. A copy put
// back over the file in place may have left the counter where SQLite last saw it, and SQLite
// would go on reading the pages it keeps: they are dropped first.
void SqliteMemberMapper::CorrectAddressKeysChangedOutside()
{
    const auto connection = database_->GetConnection();
    if (!connection->intransaction())
        connection->forgetcachedpages();
    // The same writer may have stored rows under ids this program cannot hold: every later read
    // of the list would fail on them until its next opening.
    GiveHeldIdsToRowsStoredSince();
    SqliteDatabase::ScopedTransaction transaction(*database_);
    const GivenAddressKeys given = CorrectAddressKeys(*connection);
    CreateAddressKeyTrigger(*connection);
    connection->vouchforfile();
    transaction.Commit();
    LogGivenAddressKeys(given, path_);
}

bool SqliteMemberMapper::CorrectAddressKeysMetWrong()
{
    const auto connection = database_->GetConnection();
    if (connection->intransaction() && !connection->inwritetransaction())
        return false;
    WriteLog(LogLevel::Warning,
             "A member in %s was found under an identity that its own address does not give: "
             "another program changed the file unseen, and every member's identity is checked.\n",
             path_.string().c_str());
    CorrectAddressKeysChangedOutside();
    return true;
}

// The row's own identity is read beside it: a row whose address and identity another program
// changed together after it was chosen has nothing to set right.
bool SqliteMemberMapper::RowMayChangeFor(std::int32_t id, const std::string& email,
                                         const std::string& identity)
{
    if (AddressHasIdentity(email, identity))
        return true;
    WriteLog(LogLevel::Warning,
             "The member %d (%s) in %s was left unchanged: it was chosen for the address %s, "
             "which its own address is not.\n",
             id, email.c_str(), path_.string().c_str(), identity.c_str());
    std::string key;
    {
        auto connection = database_->GetConnection();
        sqlite3x::sqlite3_command command(*connection,
                                          "SELECT email_key FROM members WHERE id = ?;");
        command.bind(1, id);
        sqlite3x::sqlite3_reader reader = command.executereader();
        if (reader.read())
            key = reader.getstring(0);
    }
    if (!AddressHasIdentity(email, key))
        CorrectAddressKeysMetWrong();
    return false;
}

bool SqliteMemberMapper::BeginReadingByIdentity(
    sqlite3x::sqlite3_connection& connection,
    std::optional<sqlite3x::sqlite3_read_transaction>& reading)
{
    const bool mayCorrect = !connection.intransaction() || connection.inwritetransaction();
    reading.emplace(connection);
    if (AddressKeysKnown(connection))
        return true;
    if (!mayCorrect)
        return false;
    reading.reset();
    CorrectAddressKeysChangedOutside();
    reading.emplace(connection);
    return AddressKeysKnown(connection); // not when another program wrote again meanwhile
}

void SqliteMemberMapper::CreateIndexes()
{
    for (const auto& index : kIndexes)
        database_->Execute(std::string("CREATE INDEX IF NOT EXISTS ") + index.name +
                           " ON members " + index.columns + ";");
}

// A connection learns of columns that another connection added or dropped only when it next reads
// the file; reading the schema table makes sure it has.
void SqliteMemberMapper::RefreshSchema()
{
    database_->ExecuteInt("SELECT COUNT(*) FROM sqlite_master;");
}

std::vector<std::string> SqliteMemberMapper::GetColumnNames(bool includeId)
{
    RefreshSchema();
    auto connection = database_->GetConnection();
    sqlite3x::sqlite3_command command(*connection,
                                      "SELECT name FROM pragma_table_info('members');");
    sqlite3x::sqlite3_reader reader = command.executereader();
    std::vector<std::string> names;
    while (reader.read()) {
        std::string name = reader.getstring(0);
        if (includeId || ToLowerAscii(name) != "id")
            names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> SqliteMemberMapper::GetCustomFieldNames()
{
    std::vector<std::string> names;
    for (const std::string& column : GetColumnNames(true)) {
        if (IsCustomFieldColumn(column))
            names.push_back(column.substr(kCustomFieldPrefix.size()));
    }
    return names;
}

bool SqliteMemberMapper::HasCustomField(const std::string& name)
{
    std::string wanted = ToLowerAscii(name);
    for (const std::string& existing : GetCustomFieldNames()) {
        if (ToLowerAscii(existing) == wanted)
            return true;
    }
    return false;
}

void SqliteMemberMapper::AddCustomField(const std::string& name)
{
    if (!IsValidCustomFieldName(name))
        throw std::runtime_error("Invalid character(s) used.");
    SqliteDatabase::ScopedTransaction transaction(*database_);
    if (HasCustomField(name))
        throw std::runtime_error("There's already a field with that name.");
    database_->Execute("ALTER TABLE members ADD COLUMN " +
                       QuoteIdentifier(CustomFieldColumn(name)) + " TEXT;");
    transaction.Commit();
}

// SQLite cannot drop a column everywhere we run, so the table is made anew without it and the rows
// copied over with their ids. The indexes go with the old table and are made again on the new
// one; the id sequence carries over so that ids of removed members are not handed out again. The
// trigger on the addresses follows the renamed table and goes with it: it is made again too.
void SqliteMemberMapper::RemoveCustomField(const std::string& name)
{
    if (!HasCustomField(name))
        return;
    SqliteDatabase::ScopedTransaction transaction(*database_);
    std::vector<std::string> customNames = GetCustomFieldNames();
    database_->Execute("ALTER TABLE members RENAME TO members_;");
    for (const auto& index : kIndexes)
        database_->Execute(std::string("DROP INDEX IF EXISTS ") + index.name + ";");
    database_->Execute(kCreateTable);
    CreateIndexes();
    std::string removed = ToLowerAscii(name);
    for (const std::string& customName : customNames) {
        if (ToLowerAscii(customName) != removed)
            AddCustomField(customName);
    }
    std::string columns = JoinQuoted(GetColumnNames(true));
    database_->Execute("INSERT INTO members (" + columns + ") SELECT " + columns +
                       " FROM members_;");
    database_->Execute("DELETE FROM sqlite_sequence WHERE name = 'members';");
    database_->Execute("UPDATE sqlite_sequence SET name = 'members' WHERE name = 'members_';");
    database_->Execute("DROP TABLE members_;");
    CreateAddressKeyTrigger(*database_->GetConnection());
    transaction.Commit();
}

} // namespace MemberDaemon

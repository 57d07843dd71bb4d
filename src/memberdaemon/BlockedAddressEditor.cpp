/*
 * Keeps an editable copy of the address list in SQLite tables and records beside it what the store
 * must be told. The constructor numbers the mapper's rows from 0. An edit changes all_addresses
 * and, in the same transaction, moves the address between new_addresses and deleted_addresses,
 * which Apply hands to the mapper. count_ mirrors the number of rows and is the next free idx; a
 * rollback does not reach it, so the edits keep it in step by hand.
 */
#include "memberdaemon/BlockedAddressEditor.h"

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "sqlite3x/Sqlite3Transaction.h"
#include "sqlite3x/SqliteDatabase.h"

#include <algorithm>
#include <string_view>

namespace {

// The list as the user sees it, and the differences to write to the store on apply. The staging
// tables are not unique: an address may stand in them more than once.
const char* const kCreateStatements[] = {
    "CREATE TABLE all_addresses (idx INTEGER UNIQUE, address TEXT COLLATE NOCASE);",
    "CREATE TABLE new_addresses (address TEXT COLLATE NOCASE);",
    "CREATE TABLE deleted_addresses (address TEXT COLLATE NOCASE);",
    "CREATE INDEX all_addresses_by_address ON all_addresses (address);",
    "CREATE INDEX new_addresses_by_address ON new_addresses (address);",
    "CREATE INDEX deleted_addresses_by_address ON deleted_addresses (address);",
};

const char* const kInvalidIndexText = "Invalid index.";

// A std::string argument converts to string_view and lands here; an int index takes the overload
// below.
void Run(sqlite3x::sqlite3_connection& connection, std::string_view sql, std::string_view text)
{
    sqlite3x::sqlite3_command command(connection, sql);
    command.bind(1, text);
    command.executenonquery();
}

void Run(sqlite3x::sqlite3_connection& connection, std::string_view sql, int number)
{
    sqlite3x::sqlite3_command command(connection, sql);
    command.bind(1, number);
    command.executenonquery();
}

} // namespace

BlockedAddressEditor::BlockedAddressEditor(DataLayer::BlockedAddressMapper& mapper)
    : mapper_(&mapper), connection_(std::string(SqliteDatabase::MemoryPath))
{
    std::vector<std::string> addresses = mapper_->GetAll();
    // One transaction covers the tables and the rows, so SQLite does not commit once per address.
    sqlite3x::sqlite3_transaction transaction(connection_);
    for (const char* statement : kCreateStatements)
        connection_.executenonquery(statement);
    // Prepared once; the loop binds new values for each row.
    sqlite3x::sqlite3_command insert(connection_,
                                     "INSERT INTO all_addresses (idx, address) VALUES (?, ?);");
    int index = 0;
    for (const std::string& address : addresses) {
        insert.bind(1, index++);
        insert.bind(2, std::string_view(address));
        insert.executenonquery();
    }
    transaction.commit();
    // After the loop index equals the number of rows: three addresses get 0, 1 and 2, and count_
    // becomes 3.
    count_ = index;
}

std::string BlockedAddressEditor::GetAt(int index)
{
    sqlite3x::sqlite3_command command(connection_,
                                      "SELECT address FROM all_addresses WHERE idx = ?;");
    command.bind(1, index);
    sqlite3x::sqlite3_reader reader = command.executereader();
    // Also the bounds check of Modify and RemoveRow, which call this before they write anything.
    if (!reader.read())
        throw Exception(kInvalidIndexText);
    return reader.getstring(0);
}

int BlockedAddressEditor::IndexOf(const std::string& address)
{
    // The column's NOCASE collation makes "=" ignore ASCII case. With duplicates, any of their
    // indexes may come back, as no order is asked for.
    sqlite3x::sqlite3_command command(connection_,
                                      "SELECT idx FROM all_addresses WHERE address = ?;");
    command.bind(1, std::string_view(address));
    sqlite3x::sqlite3_reader reader = command.executereader();
    return reader.read() ? reader.getint(0) : -1;
}

bool BlockedAddressEditor::Contains(const std::string& address)
{
    return IndexOf(address) != -1;
}

// Walks all matches instead of asking IndexOf, which might return the entry itself and hide a
// duplicate. With the same address at 2 and 5 and index 2, row 2 is passed over and row 5 gives
// true.
bool BlockedAddressEditor::IsUsedElsewhere(const std::string& address, int index)
{
    sqlite3x::sqlite3_command command(connection_,
                                      "SELECT idx FROM all_addresses WHERE address = ?;");
    command.bind(1, std::string_view(address));
    sqlite3x::sqlite3_reader reader = command.executereader();
    while (reader.read()) {
        if (reader.getint(0) != index)
            return true;
    }
    return false;
}

void BlockedAddressEditor::AppendRow(const std::string& address)
{
    Run(connection_, "INSERT INTO new_addresses (address) VALUES (?);", address);
    // Apply adds before it removes, so an address left in both lists would be added and then
    // removed again.
    Run(connection_, "DELETE FROM deleted_addresses WHERE address = ?;", address);
    sqlite3x::sqlite3_command insert(connection_,
                                     "INSERT INTO all_addresses (idx, address) VALUES (?, ?);");
    insert.bind(1, count_);
    insert.bind(2, std::string_view(address));
    insert.executenonquery();
    // Raised before the caller commits, because the next append of a batch needs the following
    // idx; Add and AddNew restore it on failure.
    ++count_;
}

int BlockedAddressEditor::Add(const std::string& address)
{
    const int before = count_;
    sqlite3x::sqlite3_transaction transaction(connection_);
    try {
        AppendRow(address);
        transaction.commit();
    } catch (...) {
        // The transaction undoes the rows but not this member; left raised, it would give the next
        // entry an index past a gap.
        count_ = before;
        throw;
    }
    return before;
}

int BlockedAddressEditor::AddNew(const std::vector<std::string>& addresses,
                                 const std::function<void()>& step)
{
    const int before = count_;
    sqlite3x::sqlite3_transaction transaction(connection_);
    try {
        for (const std::string& address : addresses) {
            if (!Contains(address)) // sees the rows appended earlier in this batch
                AppendRow(address);
            // Runs for skipped addresses too. An exception from it undoes the whole batch, as one
            // from SQLite does.
            if (step)
                step();
        }
        transaction.commit();
    } catch (...) {
        count_ = before;
        throw;
    }
    return count_ - before;
}

// The old address goes to the removals and the new one to the additions, each taken out of the
// other list, so that the last edit of an address decides what Apply does with it.
void BlockedAddressEditor::Modify(int index, const std::string& address)
{
    sqlite3x::sqlite3_transaction transaction(connection_);
    // Read before the update overwrites it; a bad index throws here, with nothing written yet.
    std::string oldAddress = GetAt(index);
    Run(connection_, "INSERT INTO deleted_addresses (address) VALUES (?);", oldAddress);
    Run(connection_, "DELETE FROM new_addresses WHERE address = ?;", oldAddress);
    // The new address must come second. If it differs from the old one only in case, both match in
    // these tables, and this pair leaves it among the additions alone, so Apply does not remove
    // it.
    Run(connection_, "INSERT INTO new_addresses (address) VALUES (?);", address);
    Run(connection_, "DELETE FROM deleted_addresses WHERE address = ?;", address);
    sqlite3x::sqlite3_command update(connection_,
                                     "UPDATE all_addresses SET address = ? WHERE idx = ?;");
    update.bind(1, std::string_view(address));
    update.bind(2, index);
    update.executenonquery();
    transaction.commit();
}

// Needs the row's address for the staging lists, so the row itself goes last. An address added and
// deleted again before Apply stays among the removals.
void BlockedAddressEditor::RemoveRow(int index)
{
    std::string oldAddress = GetAt(index);
    Run(connection_, "INSERT INTO deleted_addresses (address) VALUES (?);", oldAddress);
    Run(connection_, "DELETE FROM new_addresses WHERE address = ?;", oldAddress);
    Run(connection_, "DELETE FROM all_addresses WHERE idx = ?;", index);
}

void BlockedAddressEditor::Delete(int index)
{
    sqlite3x::sqlite3_transaction transaction(connection_);
    RemoveRow(index);
    // RemoveRow must have freed the index first, since idx is unique. Deleting 2 from 0 to 4
    // leaves 0, 1, 3, 4, and then 3 and 4 become 2 and 3.
    Run(connection_, "UPDATE all_addresses SET idx = idx - 1 WHERE idx > ?;", index);
    transaction.commit();
    // Lowered after the commit, so a failed deletion leaves the count right without a catch block.
    --count_;
}

int BlockedAddressEditor::DeleteMany(std::vector<int> indexes, const std::function<void()>& step)
{
    // Repeats must go: a second RemoveRow for the same index would find no row, throw and undo the
    // batch.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    int deleted = 0;
    sqlite3x::sqlite3_transaction transaction(connection_);
    for (int index : indexes) {
        // Rows keep their old numbers until CloseGaps, so the indexes stay valid throughout the
        // loop and are tested against the old count_.
        if (index >= 0 && index < count_) {
            RemoveRow(index);
            ++deleted;
        }
        if (step)
            step();
    }
    CloseGaps();
    transaction.commit();
    count_ -= deleted;
    return deleted;
}

// Once for the whole batch rather than a shift of the later rows per deleted one. The numbers
// pass through negative values, so that no two rows ever share one on the way.
void BlockedAddressEditor::CloseGaps()
{
    connection_.executenonquery("CREATE TEMP TABLE IF NOT EXISTS renumbered (old_idx INTEGER "
                                "PRIMARY KEY, new_idx INTEGER);");
    // The temporary table lives as long as the connection, so rows of an earlier batch must be
    // cleared out.
    connection_.executenonquery("DELETE FROM renumbered;");
    // ROW_NUMBER starts at 1, hence the - 1: remaining rows 0, 3, 4 map to 0, 1, 2.
    connection_.executenonquery("INSERT INTO renumbered (old_idx, new_idx) SELECT idx, "
                                "ROW_NUMBER() OVER (ORDER BY idx) - 1 FROM all_addresses;");
    // New numbers 0, 1, 2 are written as -1, -2, -3, which cannot clash with the old ones still
    // waiting, as those are 0 or more.
    connection_.executenonquery("UPDATE all_addresses SET idx = -1 - (SELECT new_idx FROM "
                                "renumbered WHERE old_idx = all_addresses.idx);");
    // The same formula turns them back: -1 - (-3) is 2.
    connection_.executenonquery("UPDATE all_addresses SET idx = -1 - idx;");
}

// Only the two fixed names of the staging tables are ever put into the statements.
std::vector<std::string> BlockedAddressEditor::ReadStagingTable(const char* table)
{
    sqlite3x::sqlite3_transaction transaction(connection_); // read only; rolled back at the end
    std::vector<std::string> addresses;
    addresses.reserve(static_cast<std::size_t>(
        connection_.executeint("SELECT count(*) FROM " + std::string(table) + ";")));
    sqlite3x::sqlite3_command command(connection_,
                                      "SELECT address FROM " + std::string(table) + ";");
    sqlite3x::sqlite3_reader reader = command.executereader();
    while (reader.read())
        addresses.push_back(reader.getstring(0));
    return addresses;
}

void BlockedAddressEditor::Apply()
{
    // Additions and removals are separate mapper calls, each with its own transaction, so the
    // first may stand when the second fails.
    mapper_->AddMany(ReadStagingTable("new_addresses"));
    mapper_->RemoveMany(ReadStagingTable("deleted_addresses"));
    // Reached once the store has taken both lists; clearing earlier would lose the edits on a
    // failure. The list is not loaded again, so the count stays 0 until something is added.
    sqlite3x::sqlite3_transaction transaction(connection_);
    connection_.executenonquery("DELETE FROM all_addresses;");
    connection_.executenonquery("DELETE FROM new_addresses;");
    connection_.executenonquery("DELETE FROM deleted_addresses;");
    transaction.commit();
    count_ = 0;
}

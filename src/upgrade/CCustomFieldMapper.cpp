/*
 * Keeps the values of user-defined fields in one table, with a text column per field and a row per
 * record. Field names are therefore column names: they cannot be bound as parameters, so they are
 * checked by IsValidFieldName and quoted before they enter a statement. SetValue creates a missing
 * column on demand, while DropField rebuilds the table without the column. Writers open a
 * transaction of their own unless BeginTransaction has left one in transaction_, which groups many
 * changes into one commit. That transaction belongs to the connection of the thread that began it,
 * so the grouped calls and CommitTransaction must come from the same thread.
 */
#include "upgrade/CCustomFieldMapper.h"

#include "sqlite3x/Sqlite3Reader.h"
#include "upgrade/KeyCompare.h"
#include "utility/log/DebugTrace.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <exception>

namespace Upgrade {

namespace {

// Starts with the key alone; the field columns are added later by AddField. Neither the table nor
// the index makes record_id unique, so TryStore has to keep a record to one row.
const char createTable[] = "CREATE TABLE IF NOT EXISTS fields (record_id INTEGER);";
const char createIndex[] = "CREATE INDEX IF NOT EXISTS fields_by_record_id ON fields (record_id);";
const char recordIdColumn[] = "record_id";

void RequireValidName(const std::string& name)
{
    if (!IsValidFieldName(name))
        ThrowZqkException("Invalid character(s) used.", 0);
}

// A checked name as an identifier; a backtick is doubled should one ever get through.
std::string Quoted(const std::string& name)
{
    std::string quoted = "`";
    for (char character : name) {
        quoted += character;
        if (character == '`')
            quoted += '`';
    }
    return quoted + "`";
}

// An empty list gives an empty text, which is no valid column list, so callers check for names
// before they run the statement.
std::string QuotedList(const std::vector<std::string>& names, const char* separator)
{
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty())
            list += separator;
        list += Quoted(name);
    }
    return list;
}

// The values of the columns in `select` (CustomFieldRowSelect) of the record's row; none without a
// row.
std::map<std::string, std::string>
ReadCustomFieldRow(SqliteDatabase& database, const std::string& select, std::int64_t recordId)
{
    std::map<std::string, std::string> values;
    std::shared_ptr<sqlite3x::sqlite3_connection> connection = database.GetConnection();
    sqlite3x::sqlite3_command command(*connection, select);
    command.bind(1, recordId);
    sqlite3x::sqlite3_reader reader = command.executereader();
    while (reader.read())
        for (int column = 0; column < reader.getcolcount(); ++column)
            values[reader.getcolname(column)] = reader.getstring(column);
    return values;
}

std::string CustomFieldRowSelect(const std::vector<std::string>& names)
{
    return "SELECT " + QuotedList(names, ",") + " FROM fields WHERE record_id = ? LIMIT 1;";
}

} // namespace

// A single hyphen is allowed: "a-b" passes, while "a--b" and the empty name are refused.
bool IsValidFieldName(const std::string& name)
{
    return !name.empty() && name.find('`') == std::string::npos &&
           name.find("--") == std::string::npos;
}

// The prefix alone does not count: "__" is an ordinary name, "__a" a hidden one.
bool IsHiddenFieldName(const std::string& name)
{
    return name.size() > 2 && name.compare(0, 2, "__") == 0;
}

CCustomFieldMapper::CCustomFieldMapper(const std::filesystem::path& path) : SqliteDatabase(path)
{
    // The version is stored last, so a run that stops before it creates the schema again next
    // time; IF NOT EXISTS makes the repetition harmless.
    if (ExecuteInt("PRAGMA user_version;") < 1) {
        CreateSchema();
        Execute("PRAGMA user_version=1;");
    }
}

CCustomFieldMapper::~CCustomFieldMapper() = default;

void CCustomFieldMapper::CreateSchema()
{
    Execute(createTable);
    Execute(createIndex);
}

std::vector<std::string> CCustomFieldMapper::GetColumnNames()
{
    std::vector<std::string> names;
    std::shared_ptr<sqlite3x::sqlite3_connection> connection = GetConnection();
    sqlite3x::sqlite3_command command(*connection, "PRAGMA table_info (fields);");
    sqlite3x::sqlite3_reader reader = command.executereader();
    while (reader.read()) {
        // Column 1 of table_info is the column's name.
        std::string name = reader.getstring(1);
        if (name == recordIdColumn)
            continue;
        // One column with a refused name makes the whole list fail, since callers build statements
        // from these names.
        RequireValidName(name);
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> CCustomFieldMapper::GetFieldNames()
{
    std::vector<std::string> names = GetColumnNames();
    std::erase_if(names, IsHiddenFieldName);
    return names;
}

// Hidden fields count too, and case is ignored because SQLite treats column names that differ only
// in the case of ASCII letters as the same column.
bool CCustomFieldMapper::HasField(const std::string& name)
{
    std::vector<std::string> names = GetColumnNames();
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& column) { return CompareNoCase(column, name) == 0; });
}

void CCustomFieldMapper::AddField(const std::string& name)
{
    RequireValidName(name);
    if (HasField(name))
        ThrowZqkException("There's already a field with that name.", 0);
    Execute("ALTER TABLE fields ADD COLUMN " + Quoted(name) + " TEXT;");
}

// Copies the kept columns into a new table. With fields A, B and C, dropping "b" leaves A and C,
// and the copy then moves A, C and record_id. When ownTransaction is false the caller should hold
// a transaction, because a failure halfway would otherwise leave the data in fields_.
void CCustomFieldMapper::DropField(const std::string& name, bool ownTransaction)
{
    if (!HasField(name))
        return;
    std::unique_ptr<ScopedTransaction> transaction;
    if (!transaction_ && ownTransaction)
        transaction = std::make_unique<ScopedTransaction>(*this);
    // Must be read before the rename, since the new table starts with record_id alone.
    std::vector<std::string> names = GetColumnNames();
    auto dropped = std::find_if(names.begin(), names.end(), [&](const std::string& column) {
        return CompareNoCase(column, name) == 0;
    });
    names.erase(dropped);
    Execute("ALTER TABLE fields RENAME TO fields_;");
    CreateSchema();
    for (const std::string& kept : names)
        AddField(kept);
    names.push_back(recordIdColumn);
    std::string columns = QuotedList(names, ", ");
    // The same list names the target and the source columns, so each value reaches its own column
    // whatever the order within the tables.
    Execute("INSERT INTO fields (" + columns + ") SELECT " + columns + " FROM fields_;");
    Execute("DROP TABLE fields_;");
    if (transaction)
        transaction->Commit();
}

// The name is compared with the result's columns and never enters the statement, so an unknown
// field gives an empty text just as a missing record does. A caller cannot tell these cases from a
// stored empty value.
std::string CCustomFieldMapper::GetValue(std::int64_t recordId, const std::string& name)
{
    try {
        std::shared_ptr<sqlite3x::sqlite3_connection> connection = GetConnection();
        sqlite3x::sqlite3_command command(*connection, "SELECT * FROM fields WHERE record_id = ?;");
        command.bind(1, recordId);
        sqlite3x::sqlite3_reader reader = command.executereader();
        if (!reader.read())
            return "";
        for (int column = 0; column < reader.getcolcount(); ++column)
            if (CompareNoCase(reader.getcolname(column), name) == 0)
                return reader.getstring(column);
    } catch (const std::exception&) {
        // A value that cannot be read is no value.
    }
    return "";
}

std::map<std::string, std::string> CCustomFieldMapper::GetValues(std::int64_t recordId)
{
    std::vector<std::string> names = GetColumnNames();
    if (names.empty())
        return {};
    return ReadCustomFieldRow(*this, CustomFieldRowSelect(names), recordId);
}

bool CCustomFieldMapper::TryStore(std::int64_t recordId, const std::string& name,
                                  const std::string& text)
{
    try {
        // SQLite counts a matched row as changed even when the value stays the same, so zero means
        // that the record has no row yet and the insert cannot add a second one.
        if (ExecuteWithArgs("UPDATE fields SET " + Quoted(name) + " = ? WHERE record_id = ?;", text,
                            recordId) > 0)
            return true;
        ExecuteWithArgs("INSERT INTO fields (record_id, " + Quoted(name) + ") VALUES (?, ?);",
                        recordId, text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CCustomFieldMapper::SetValue(std::int64_t recordId, const std::string& name,
                                  const std::string& text)
{
    RequireValidName(name);
    std::unique_ptr<ScopedTransaction> transaction;
    if (!transaction_)
        transaction = std::make_unique<ScopedTransaction>(*this);
    // Storing is tried first, which spares the column lookup when the field exists. If the field
    // turns out to exist after a failure, the cause lies elsewhere and adding the column would not
    // help.
    if (!TryStore(recordId, name, text)) {
        if (HasField(name))
            ThrowZqkException("Unable to set custom field value.", 0);
        AddField(name);
        if (!TryStore(recordId, name, text))
            ThrowZqkException("Unable to set custom field value.", 0);
    }
    // An exception above skips this, and the guard then takes back the added column together with
    // the value. In a transaction begun outside, that is left to its owner.
    if (transaction)
        transaction->Commit();
}

void CCustomFieldMapper::DeleteRecord(std::int64_t recordId)
{
    ExecuteWithArgs("DELETE FROM fields WHERE record_id = ?;", recordId);
}

bool CCustomFieldMapper::HasRecords()
{
    // EXISTS stops at the first row, so the cost does not grow with the table.
    return ExecuteInt("SELECT EXISTS (SELECT 1 FROM fields);") != 0;
}

// The field columns go along with the values; afterwards the table has record_id alone.
void CCustomFieldMapper::Clear()
{
    // One transaction: one sync of the file instead of one per statement.
    ScopedTransaction transaction(*this);
    Execute("DELETE FROM fields;");
    DropTables();
    CreateSchema();
    transaction.Commit();
}

// The stored user_version stays as it is, so the constructor would not create the table again:
// CreateSchema has to follow, as in Clear.
void CCustomFieldMapper::DropTables()
{
    DebugTraceLocation();
    DebugTrace("CCustomFieldMapper::DropTables\n");
    DropTable("fields");
}

// Reads the column names once and keeps a transaction open, so that reading many records needs
// neither a lookup nor a lock for each. The transaction also holds the writers' turn, so other
// writers wait until the reader ends. Reads must come from the constructing thread, whose
// connection carries the transaction.
CCustomFieldMapper::RowReader::RowReader(CCustomFieldMapper& fields) : fields_(fields)
{
    try {
        transaction_ = std::make_unique<ScopedTransaction>(fields);
    } catch (const std::exception&) {
        // Busy or unreadable: each read fails or succeeds on its own, as GetValues would.
    }
    try {
        names_ = fields.GetColumnNames();
        select_ = CustomFieldRowSelect(names_);
    } catch (const std::exception&) {
        // Kept rather than raised here, so that the failure appears in each GetValues call, where
        // a caller without a reader would meet it.
        namesFailure_ = std::current_exception();
    }
}

CCustomFieldMapper::RowReader::~RowReader() = default; // nothing was written: it rolls back

std::map<std::string, std::string> CCustomFieldMapper::RowReader::GetValues(std::int64_t recordId)
{
    if (namesFailure_)
        std::rethrow_exception(namesFailure_);
    // Without the transaction another writer may change the columns between two reads, so the
    // stored names are not relied on and are looked up each time.
    if (!transaction_)
        return fields_.GetValues(recordId);
    if (names_.empty())
        return {};
    return ReadCustomFieldRow(fields_, select_, recordId);
}

// Calls are not counted: a second one changes nothing, and a single CommitTransaction ends the
// group.
void CCustomFieldMapper::BeginTransaction()
{
    if (!transaction_)
        transaction_ = std::make_unique<ScopedTransaction>(*this);
}

void CCustomFieldMapper::CommitTransaction()
{
    // Moved out first, so that transaction_ is empty even when the commit throws and the next
    // BeginTransaction starts afresh.
    std::unique_ptr<ScopedTransaction> transaction = std::move(transaction_);
    if (transaction)
        transaction->Commit(); // a failure rolls back as the guard ends, and is raised
}

} // namespace Upgrade

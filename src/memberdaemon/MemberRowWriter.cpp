/*
 * Inserts members through two prepared statements that are kept between calls. Insert binds one
 * row to a plain INSERT and returns its id; InsertAll lets SQLite pull a whole run of rows from a
 * RunSource through a table function. Both put the custom-field values first and the fixed columns
 * after them, and both prepare again when the custom-field names change. They share the texts kept
 * for times and identities, and the position from which the search for a free id goes on once
 * SQLite assigns an id beyond the 32-bit range.
 */
#include "memberdaemon/MemberRowWriter.h"

#include "memberdaemon/CustomFieldNames.h"
#include "memberdaemon/HeldMemberIds.h"
#include "memberdaemon/MemberRow.h"
#include "memberdaemon/NewMemberRows.h"
#include "memberdaemon/SqlIdentifier.h"

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Connection.h"
#include "utility/address/AddressIdentity.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/Utf8.h"
#include "utility/time/TimeFormat.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <span>
#include <stdexcept>

namespace MemberDaemon {

namespace {

bool SameFieldNames(const MemberValues& values, const std::vector<std::string>& names)
{
    // The lengths are compared too. Custom fields are kept ascending by name, so equal sets of
    // names have equal order, and Age, City differs from City alone.
    return std::equal(values.customFields.begin(), values.customFields.end(), names.begin(),
                      names.end(), [](const auto& field, const std::string& name) {
                          return field.first == name;
                      });
}

std::string_view NotNull(std::string_view text)
{
    // SQLite would store a null pointer as NULL; an empty custom field has to become the empty
    // text.
    return text.data() ? text : std::string_view("");
}

// The statement's column list and the names of the custom fields, custom-field columns first,
// then the fixed ones.
std::string ColumnList(const MemberValues& values, std::vector<std::string>& fields)
{
    std::string columns;
    fields.clear();
    for (const auto& field : values.customFields) {
        // The names are copied because the views in the values may end when the next row is read,
        // while the statement is used further.
        fields.emplace_back(field.first);
        columns += QuoteIdentifier(CustomFieldColumn(field.first)) + ", ";
    }
    for (const FixedColumn& column : FixedColumns())
        columns += QuoteIdentifier(column.name) + ", ";
    // Drops the last ", ". The fixed columns are always listed, so there is one to drop.
    columns.resize(columns.size() - 2);
    return columns;
}

std::size_t ValueCount(const MemberValues& values)
{
    // This has to equal the number of columns ColumnList names, since it sets the number of
    // placeholders or selected columns.
    return values.customFields.size() + FixedColumns().size();
}

} // namespace

// The rows of one run: the first was read before the statement began; a row with other custom
// fields ends the run and waits in the values for the next one.
class MemberRowWriter::RunSource : public NewMemberRowSource {
public:
    RunSource(MemberRowWriter& writer, const NextRow& next, MemberValues& values)
        : writer_(writer), next_(next), values_(values)
    {
    }
    bool Next() override
    {
        // The first row is already in the values; calling next_ here would lose it.
        if (!started_)
            return started_ = true;
        if (!next_(values_))
            return false;
        // Reading has overwritten the values, so a row that does not fit stays there for
        // InsertAll. With rows of fields City, City, Age, the calls return true, true, false, and
        // the Age row opens the next statement.
        nextRun_ = !SameFieldNames(values_, writer_.runFields_);
        return !nextRun_;
    }
    void Column(int column, sqlite3_context* context) override
    {
        const auto index = static_cast<std::size_t>(column);
        // The numbering follows ColumnList: with two custom fields, columns 0 and 1 are theirs and
        // column 2 is current_fup_at, the first fixed one.
        const std::size_t customCount = values_.customFields.size();
        if (index < customCount) {
            Result(context, values_.customFields[index].second);
            return;
        }
        const std::span<const FixedColumn> fixed = FixedColumns();
        // The table function has a fixed number of columns, and those beyond this row's values are
        // NULL.
        if (index - customCount >= fixed.size()) {
            sqlite3_result_null(context);
            return;
        }
        const FixedColumnValue value = fixed[index - customCount].value(values_);
        switch (value.kind) {
        case FixedColumnValue::Kind::text:
            Result(context, value.text);
            break;
        case FixedColumnValue::Kind::number:
            sqlite3_result_int64(context, value.number);
            break;
        case FixedColumnValue::Kind::time:
            Result(context, writer_.TextOf(index - customCount, value.time));
            break;
        case FixedColumnValue::Kind::identity:
            Result(context, writer_.IdentityOf(value.text));
            break;
        }
    }
    // Whether a row of the next run waits in the values.
    bool EndedByNextRun() const { return nextRun_; }

private:
    static void Result(sqlite3_context* context, std::string_view text)
    {
        text = NotNull(text);
        // SQLITE_TRANSIENT makes SQLite copy the text at once, as the views and the kept texts
        // change with the next row.
        sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }

    MemberRowWriter& writer_;
    const NextRow& next_;
    MemberValues& values_;
    bool started_ = false;
    bool nextRun_ = false;
};

MemberRowWriter::MemberRowWriter(SqliteMemberMapper& mapper)
    : connection_(mapper.GetDatabase().GetConnection()), timeTexts_(FixedColumns().size())
{
}

// Defined here, where sqlite3_command is a complete type, as the unique_ptr members need for
// deletion.
MemberRowWriter::~MemberRowWriter() = default;

void MemberRowWriter::Prepare(const MemberValues& values)
{
    std::string parameters;
    for (std::size_t i = 0; i < ValueCount(values); ++i)
        parameters += i == 0 ? "?" : ", ?";
    // ColumnList replaces statementFields_ before the new statement exists. With the old one
    // dropped first, a failed preparation leaves no command, and the next Insert prepares again
    // instead of using a statement that does not match the names.
    command_.reset();
    command_ = std::make_unique<sqlite3x::sqlite3_command>(
        *connection_, "INSERT INTO members (" + ColumnList(values, statementFields_) + ") VALUES (" +
                          parameters + ");");
}

void MemberRowWriter::PrepareRun(const MemberValues& values)
{
    // The module has to be registered before the statement is prepared, because SQLite looks up
    // the table function while compiling it.
    connection_->registermodule(kNewMemberRowsFunction, NewMemberRowsModule());
    std::string selected;
    for (std::size_t i = 0; i < ValueCount(values); ++i)
        selected += (i == 0 ? "c" : ", c") + std::to_string(i);
    runCommand_.reset();
    runCommand_ = std::make_unique<sqlite3x::sqlite3_command>(
        *connection_, "INSERT INTO members (" + ColumnList(values, runFields_) + ") SELECT " +
                          selected + " FROM " + kNewMemberRowsFunction + "(?1);");
}

const std::string& MemberRowWriter::TextOf(std::size_t column,
                                           const boost::posix_time::ptime& time)
{
    // Each column has its own slot because Insert binds several times without copying; one shared
    // text would be overwritten before the statement runs.
    TimeText& cached = timeTexts_[column];
    if (!cached.formatted || cached.time != time) {
        FormatTimeIso(time, cached.text);
        cached.time = time;
        cached.formatted = true;
    }
    return cached.text;
}

// An ASCII address, nearly every one, is lower-cased in the kept text without a new one.
const std::string& MemberRowWriter::IdentityOf(std::string_view address)
{
    if (!IsAsciiText(address)) {
        identityText_ = AddressIdentity(address);
        return identityText_;
    }
    identityText_.assign(address);
    for (char& c : identityText_)
        c = ToLowerAscii(c);
    return identityText_;
}

std::int32_t MemberRowWriter::Insert(const MemberValues& values)
{
    if (!command_ || !SameFieldNames(values, statementFields_))
        Prepare(values);
    // SQLite numbers parameters from 1, hence the increment before each use.
    int index = 0;
    for (const auto& field : values.customFields)
        command_->BindUncopied(++index, NotNull(field.second));
    const std::span<const FixedColumn> columns = FixedColumns();
    for (std::size_t column = 0; column < columns.size(); ++column) {
        const FixedColumnValue value = columns[column].value(values);
        switch (value.kind) {
        case FixedColumnValue::Kind::text:
            command_->BindUncopied(++index, value.text);
            break;
        case FixedColumnValue::Kind::number:
            command_->bind(++index, value.number);
            break;
        case FixedColumnValue::Kind::time:
            command_->BindUncopied(++index, TextOf(column, value.time));
            break;
        case FixedColumnValue::Kind::identity:
            command_->BindUncopied(++index, IdentityOf(value.text));
            break;
        }
    }
    // The bound texts are not copied, so the values and the kept texts must stay unchanged until
    // this has run.
    command_->executenonquery();
    const std::int64_t id = connection_->insertid();
    if (id > kGreatestMemberId)
        return TakeFreeId(id);
    return static_cast<std::int32_t>(id);
}

// The sequence had given the greatest held id: the row moves to a free one. In the caller's
// transaction, if any, a kill -9 leaves neither the row nor its move; outside one, a kill between
// the two leaves the row past the range, which the next opening gives a free id with a line in
// the log. With no free id left the row is deleted again.
std::int32_t MemberRowWriter::TakeFreeId(std::int64_t storedId)
{
    // The result can include other rows past the range; only the one just inserted decides what is
    // returned.
    for (const UnheldMemberId& row : MoveNewRowsToFreeIds(*connection_, nextFreeId_)) {
        if (row.storedId != storedId)
            continue;
        // A negative given id means that no free id was found.
        if (row.givenId >= 0)
            return static_cast<std::int32_t>(row.givenId);
        sqlite3x::sqlite3_command remove(*connection_, "DELETE FROM members WHERE id = ?;");
        remove.bind(1, storedId);
        remove.executenonquery();
    }
    ThrowNoFreeMemberId();
}

void MemberRowWriter::InsertAll(const NextRow& next)
{
    MemberValues values;
    // The first row is read ahead because its field names decide the statement; when there is
    // none, no INSERT is run.
    bool more = next(values);
    while (more) {
        if (ValueCount(values) > static_cast<std::size_t>(kNewMemberRowColumns)) {
            Insert(values);
            more = next(values);
            continue;
        }
        if (!runCommand_ || !SameFieldNames(values, runFields_))
            PrepareRun(values);
        RunSource source(*this, next, values);
        // Bound anew for each run, as the source lives only for this pass of the loop. SQLite
        // hands the pointer over only to a reader that asks for the same type name.
        runCommand_->BindPointer(1, &source, kNewMemberRowSourceType);
        try {
            runCommand_->executenonquery();
        } catch (...) {
            // The exception kept from inside SQLite's callbacks comes before the general SQL error
            // it led to.
            if (source.failure)
                std::rethrow_exception(source.failure);
            throw;
        }
        // False also when the rows ran out, which ends the loop without calling `next` again.
        more = source.EndedByNextRun();
    }
    // One query replaces a check of each new id. COALESCE makes an empty table count as 0, and a
    // greatest id of 2147483648 is the first to need the move below.
    if (connection_->executeint("SELECT COALESCE(MAX(id), 0) > 2147483647 FROM members;") == 0)
        return;
    for (const UnheldMemberId& row : MoveNewRowsToFreeIds(*connection_, nextFreeId_))
        if (row.givenId < 0)
            ThrowNoFreeMemberId();
}

} // namespace MemberDaemon

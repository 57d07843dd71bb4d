// The mapper's operations that write member rows.
#include "memberdaemon/SqliteMemberMapper.h"

#include "memberdaemon/AddressKeys.h"
#include "memberdaemon/MemberRow.h"
#include "memberdaemon/MemberRowWriter.h"
#include "memberdaemon/SqlIdentifier.h"

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"

#include "utility/address/AddressIdentity.h"
#include "utility/time/Clock.h"
#include "utility/log/Log.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace MemberDaemon {

namespace {

constexpr int kProgressStep = 100;

// Counts handled entries and reports them in steps of 100, the remainder at the end.
class ProgressSteps {
public:
    explicit ProgressSteps(const ProgressCallback& progress) : progress_(progress) {}
    void Step()
    {
        if (++pending_ == kProgressStep)
            Report();
    }
    void Finish()
    {
        if (pending_ > 0)
            Report();
    }

private:
    void Report()
    {
        if (progress_)
            progress_(pending_);
        pending_ = 0;
    }

    const ProgressCallback& progress_;
    int pending_ = 0;
};

// Inserts the values and the wanted id as one row.
void InsertRowWithId(sqlite3x::sqlite3_connection& connection, const ColumnValues& values,
                     std::int32_t id)
{
    std::string columns = "`id`";
    std::string parameters = "?";
    for (const auto& entry : values) {
        columns += ", " + QuoteIdentifier(entry.first);
        parameters += ", ?";
    }
    sqlite3x::sqlite3_command command(connection, "INSERT INTO members (" + columns + ") VALUES (" +
                                                      parameters + ");");
    int index = 0;
    command.bind(++index, id);
    for (const auto& entry : values)
        command.bind(++index, std::string_view(entry.second));
    command.executenonquery();
}

std::string ValueOf(const ColumnValues& values, const std::string& column)
{
    auto value = values.find(column);
    return value == values.end() ? std::string() : value->second;
}

// The file's trigger forgets the identity of a row whose address changes while its identity stays
// (another spelling of the same mailbox, or other letter case), as it must for other programs;
// for our own change the identity is known, and set again in the same transaction, so a kill -9
// leaves the row as it was or with both.
void KeepAddressKey(SqliteDatabase& database, std::int32_t id,
                    const std::vector<std::pair<std::string, std::string>>& changed,
                    const ColumnValues& values)
{
    const auto changes = [&changed](const std::string& column) {
        return std::any_of(changed.begin(), changed.end(),
                           [&column](const auto& entry) { return entry.first == column; });
    };
    if (!changes("email") || changes(kAddressKeyColumn))
        return;
    database.ExecuteWithArgs("UPDATE members SET email_key = ? WHERE id = ?;",
                             ValueOf(values, kAddressKeyColumn), id);
}

} // namespace

void SqliteMemberMapper::Insert(MemberRecord& record, bool stampSubscription)
{
    if (stampSubscription)
        record.SetSubscribedAt(Clock::Instance().Now());
    MemberValues values;
    ViewMemberRecord(record, values);
    record.SetId(MemberRowWriter(*this).Insert(values));
    record.SetModified(false);
}

void SqliteMemberMapper::InsertMany(const std::vector<MemberRecordPointer>& records,
                                    const ProgressCallback& progress)
{
    SqliteDatabase::ScopedTransaction transaction(*database_);
    MemberRowWriter writer(*this);
    MemberValues values;
    ProgressSteps steps(progress);
    for (const MemberRecordPointer& record : records) {
        if (record) {
            ViewMemberRecord(*record, values);
            record->SetId(writer.Insert(values));
            record->SetModified(false);
        }
        steps.Step();
    }
    steps.Finish();
    transaction.Commit();
}

void SqliteMemberMapper::Update(MemberRecord& record)
{
    if (!record.IsModified())
        return;
    SqliteDatabase::ScopedTransaction transaction(*database_);
    UpdateRow(record, GetColumnNames(false));
    transaction.Commit(); // the identities a refused write set right are kept too
}

// `columns` is the table's column list without the id, read once by the caller for its whole
// transaction: reading it for every record cost two schema queries each.
bool SqliteMemberMapper::UpdateRow(MemberRecord& record, const std::vector<std::string>& columns)
{
    if (!record.IsModified())
        return false;
    std::unique_ptr<MemberRecord> stored = Load(record.GetId());
    if (!stored) {
        WriteLog(LogLevel::Warning, "Member %d was not updated: it is no longer stored.",
                 record.GetId());
        return false;
    }
    if (!record.GetChosenFor().empty() &&
        !RowMayChangeFor(record.GetId(), stored->GetEmail(), record.GetChosenFor()))
        return false;
    ColumnValues newValues = MakeColumnValues(record);
    ColumnValues oldValues = MakeColumnValues(*stored);
    std::vector<std::pair<std::string, std::string>> changed;
    for (const std::string& column : columns) {
        std::string value = ValueOf(newValues, column);
        if (value != ValueOf(oldValues, column))
            changed.emplace_back(column, std::move(value));
    }
    if (changed.empty())
        return false;
    std::sort(changed.begin(), changed.end());
    std::string assignments;
    for (const auto& entry : changed) {
        if (!assignments.empty())
            assignments += ", ";
        assignments += QuoteIdentifier(entry.first) + " = ?";
    }
    auto connection = database_->GetConnection();
    sqlite3x::sqlite3_command command(*connection,
                                      "UPDATE members SET " + assignments + " WHERE id = ?;");
    int index = 0;
    for (const auto& entry : changed)
        command.bind(++index, std::string_view(entry.second));
    command.bind(++index, record.GetId());
    command.executenonquery();
    KeepAddressKey(*database_, record.GetId(), changed, newValues);
    record.SetModified(false);
    return true;
}

void SqliteMemberMapper::UpdateMany(const std::vector<MemberRecordPointer>& records,
                                    const ProgressCallback& progress)
{
    SqliteDatabase::ScopedTransaction transaction(*database_);
    std::vector<std::string> columns = GetColumnNames(false);
    ProgressSteps steps(progress);
    for (const MemberRecordPointer& record : records) {
        if (record)
            UpdateRow(*record, columns);
        steps.Step();
    }
    steps.Finish();
    transaction.Commit();
}

// Further rows of the same address are removed without MemberRemoved: the address stays on the
// list in the first row, so its pending mail must stay too. The rows are found and checked inside
// the transaction that changes them.
void SqliteMemberMapper::InsertOrUpdate(MemberRecord& record, bool stampSubscription)
{
    SqliteDatabase::ScopedTransaction transaction(*database_);
    InsertOrUpdateRow(record, stampSubscription, nullptr);
    transaction.Commit();
}

// `columns` as for UpdateRow; null: read when needed.
void SqliteMemberMapper::InsertOrUpdateRow(MemberRecord& record, bool stampSubscription,
                                           const std::vector<std::string>* columns)
{
    std::vector<std::int32_t> ids = FindIdsOfMailbox(record.GetOwnerId(), record.GetEmail());
    if (ids.empty()) {
        Insert(record, stampSubscription);
        return;
    }
    record.SetId(ids.front());
    record.SetChosenFor(AddressIdentity(record.GetEmail()));
    if (stampSubscription)
        record.SetSubscribedAt(Clock::Instance().Now());
    if (columns)
        UpdateRow(record, *columns);
    else
        Update(record);
    std::string email;
    std::string ownerId;
    for (std::size_t index = 1; index < ids.size(); ++index)
        DeleteRow(ids[index], record.GetChosenFor(), email, ownerId);
}

void SqliteMemberMapper::InsertOrUpdateByEmail(const std::vector<MemberRecordPointer>& records,
                                               bool stampSubscription,
                                               const ProgressCallback& progress)
{
    SqliteDatabase::ScopedTransaction transaction(*database_);
    std::vector<std::string> columns = GetColumnNames(false);
    for (const MemberRecordPointer& record : records) {
        if (record)
            InsertOrUpdateRow(*record, stampSubscription, &columns);
        if (progress)
            progress(1);
    }
    transaction.Commit();
}

bool SqliteMemberMapper::InsertWithId(MemberRecord& record)
{
    SqliteDatabase::ScopedTransaction transaction(*database_);
    std::int32_t wantedId = record.GetId();
    if (database_->ExecuteIntWithArgs("SELECT COUNT(*) FROM members WHERE id = ?;", wantedId) != 0)
        return false;
    auto connection = database_->GetConnection();
    InsertRowWithId(*connection, MakeColumnValues(record), wantedId);
    transaction.Commit();
    record.SetModified(false);
    return true;
}

bool SqliteMemberMapper::DeleteRow(std::int32_t id, const std::string& identity,
                                   std::string& email, std::string& ownerId)
{
    auto connection = database_->GetConnection();
    {
        sqlite3x::sqlite3_command select(*connection,
                                         "SELECT email, owner_id FROM members WHERE id = ?;");
        select.bind(1, id);
        sqlite3x::sqlite3_reader reader = select.executereader();
        if (!reader.read())
            return false;
        email = reader.getstring(0);
        ownerId = reader.getstring(1);
    }
    if (!identity.empty() && !RowMayChangeFor(id, email, identity))
        return false;
    sqlite3x::sqlite3_command remove(*connection, "DELETE FROM members WHERE id = ?;");
    remove.bind(1, id);
    remove.executenonquery();
    return true;
}

void SqliteMemberMapper::FireMemberRemoved(DataChangeSignals* signals, const std::string& email,
                                           const std::string& ownerId)
{
    if (signals)
        signals->MemberRemoved(email, ownerId);
}

// Listeners hear of a removal only once it is committed: when the caller holds a transaction that
// this one joins, only once the caller's commit succeeds, when this mapper (a member collection's,
// made for one call) may be gone; so the callbacks hold the signals, never the mapper.
void SqliteMemberMapper::Delete(std::int32_t id)
{
    std::string email;
    std::string ownerId;
    auto connection = database_->GetConnection();
    SqliteDatabase::ScopedTransaction transaction(*database_);
    if (!DeleteRow(id, {}, email, ownerId))
        return;
    connection->aftercommit([signals = signals_, email, ownerId] {
        FireMemberRemoved(signals, email, ownerId);
    });
    transaction.Commit();
}

void SqliteMemberMapper::DeleteMany(const std::vector<std::int32_t>& ids,
                                    const ProgressCallback& progress)
{
    std::vector<ChosenRow> rows;
    rows.reserve(ids.size());
    for (std::int32_t id : ids)
        rows.push_back({id, {}});
    DeleteRows(rows, progress);
}

std::vector<MemberRecordPointer>
SqliteMemberMapper::DeleteChosen(const std::vector<MemberRecordPointer>& records,
                                 const ProgressCallback& progress)
{
    std::vector<ChosenRow> rows;
    for (const MemberRecordPointer& record : records)
        rows.push_back({record->GetId(), record->GetChosenFor()});
    std::vector<MemberRecordPointer> removed;
    for (std::size_t position : DeleteRows(rows, progress))
        removed.push_back(records[position]);
    return removed;
}

// As Delete; and the batch the listeners were told of always ends, also when the deletion failed
// and nothing was removed.
std::vector<std::size_t> SqliteMemberMapper::DeleteRows(const std::vector<ChosenRow>& rows,
                                                        const ProgressCallback& progress)
{
    if (signals_)
        signals_->BeginRemoveMembers();
    auto endBatch = [signals = signals_] {
        if (signals)
            signals->EndRemoveMembers([] {});
    };
    bool endQueued = false;
    try {
        auto connection = database_->GetConnection();
        SqliteDatabase::ScopedTransaction transaction(*database_);
        std::vector<std::pair<std::string, std::string>> removed; // address, owner id
        std::vector<std::size_t> positions;
        ProgressSteps steps(progress);
        for (std::size_t position = 0; position < rows.size(); ++position) {
            std::string email;
            std::string ownerId;
            if (DeleteRow(rows[position].id, rows[position].identity, email, ownerId)) {
                removed.emplace_back(std::move(email), std::move(ownerId));
                positions.push_back(position);
            }
            steps.Step();
        }
        steps.Finish();
        connection->aftercommit(
            [signals = signals_, removed = std::move(removed), endBatch] {
                for (const auto& [email, ownerId] : removed)
                    FireMemberRemoved(signals, email, ownerId);
                endBatch();
            },
            endBatch);
        endQueued = true;
        transaction.Commit();
        return positions;
    } catch (...) {
        if (!endQueued)
            endBatch();
        throw;
    }
}

void SqliteMemberMapper::DeleteAll(const std::string& ownerId)
{
    database_->ExecuteWithArgs("DELETE FROM members WHERE owner_id = ?;", ownerId);
}

} // namespace MemberDaemon

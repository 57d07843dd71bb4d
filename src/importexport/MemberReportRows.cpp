/*
 * Reads the members of one owner straight from the database file and hands them to a visitor one
 * at a time, over a read-only connection opened for each walk. ById pages through the ids in
 * ascending order, running its statement once per page, while ByKey runs one statement that sorts
 * by a key computed in C++. For that, ByKey registers ComputeReportSortKey with SQLite, which
 * reaches the caller's key function through a SortKeyCall; the same object brings a stop or an
 * exception back out. A visitor that returns false ends either walk.
 */
#include "importexport/MemberReportRows.h"

#include "memberdaemon/HeldMemberIds.h"

#include "utility/time/TimeFormat.h"

#include <sqlite3.h>

#include <exception>
#include <stdexcept>

namespace ReportDaemon {

namespace {

// Columns 1 to 8 are the arguments of the sort-key function, in the order of KeyRecordOf.
constexpr const char* kReportColumns =
    "id, email, first, middle, last, current_fup_id, current_fup_status, is_fup_stopped, "
    "last_sent_fup_id, last_sent_fup_at, subscribed_at, current_fup_at";
// kSortKeyCall must spell the same name, and its eight arguments must match the count given at
// registration and the positions read in ComputeReportSortKey.
constexpr const char* kSortKeyFunction = "pursuivo_report_key";
constexpr const char* kSortKeyCall =
    "pursuivo_report_key(email, first, middle, last, current_fup_id, current_fup_status, "
    "is_fup_stopped, last_sent_fup_id)";
constexpr int kReportBatch = 2048;
constexpr int kReportBusyMilliseconds = 10000;

std::string ColumnText(sqlite3_stmt* statement, int column)
{
    // The text is asked for before its length because the call may convert the value to UTF-8, and
    // the byte count has to be that of the converted form. NULL gives an empty string.
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

// The column numbers are positions in kReportColumns, so a change to that list has to be made here
// as well.
MemberDaemon::MemberRecord ReportRecordOf(sqlite3_stmt* row)
{
    MemberDaemon::MemberRecord record;
    record.SetId(MemberDaemon::HeldMemberId(sqlite3_column_int64(row, 0)));
    record.SetEmail(ColumnText(row, 1));
    record.SetFirstName(ColumnText(row, 2));
    record.SetMiddleName(ColumnText(row, 3));
    record.SetLastName(ColumnText(row, 4));
    record.SetCurrentFollowUpId(ColumnText(row, 5));
    record.SetCurrentFollowUpStatus(sqlite3_column_int(row, 6));
    record.SetFollowUpStopped(sqlite3_column_int(row, 7) != 0);
    record.SetLastSentFollowUpId(ColumnText(row, 8));
    record.SetLastSentFollowUpAt(ParseTime(ColumnText(row, 9)));
    record.SetSubscribedAt(ParseTime(ColumnText(row, 10)));
    record.SetCurrentFollowUpAt(ParseTime(ColumnText(row, 11)));
    return record;
}

std::string ValueText(sqlite3_value* value)
{
    const unsigned char* text = sqlite3_value_text(value);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_value_bytes(value)))
                : std::string();
}

// A read-only connection of the report's own, so that the sort-key function is seen by no other
// statement and the rows are read without the writer queue of the program's connections.
class ReportConnection {
public:
    explicit ReportConnection(const std::filesystem::path& path)
    {
        if (sqlite3_open_v2(path.c_str(), &handle_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            Fail("Cannot open \"" + path.string() + "\"");
        sqlite3_busy_timeout(handle_, kReportBusyMilliseconds);
    }
    ~ReportConnection() { sqlite3_close_v2(handle_); }
    ReportConnection(const ReportConnection&) = delete;
    ReportConnection& operator=(const ReportConnection&) = delete;

    sqlite3* Handle() const { return handle_; }
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw std::runtime_error(what + ": " + (handle_ ? sqlite3_errmsg(handle_) : "no memory"));
    }

private:
    sqlite3* handle_ = nullptr;
};

class ReportStatement {
public:
    ReportStatement(const ReportConnection& connection, const std::string& sql)
        : connection_(connection)
    {
        if (sqlite3_prepare_v2(connection.Handle(), sql.c_str(), -1, &statement_, nullptr) !=
            SQLITE_OK)
            connection.Fail("Cannot read the members");
    }
    ~ReportStatement() { sqlite3_finalize(statement_); }
    ReportStatement(const ReportStatement&) = delete;
    ReportStatement& operator=(const ReportStatement&) = delete;

    sqlite3_stmt* Get() const { return statement_; }
    // True with a row; false at the end; a failure raises the connection's error.
    bool Step()
    {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        connection_.Fail("Cannot read the members");
    }
    void Reset() { sqlite3_reset(statement_); }

private:
    const ReportConnection& connection_;
    sqlite3_stmt* statement_ = nullptr;
};

// Shared between ByKey and the SQL function through SQLite's user data pointer. `stopped` and
// `failure` tell ByKey why a step failed, which SQLite's own error could not.
struct SortKeyCall {
    const MemberReportRows::KeyOf* keyOf;
    bool stopped = false;
    std::exception_ptr failure;
};

// The key goes back as a blob: blobs compare byte by byte, shorter first on a common start, as
// std::string does, whatever the text encoding of the file.
void ComputeReportSortKey(sqlite3_context* context, int, sqlite3_value** values)
{
    auto* call = static_cast<SortKeyCall*>(sqlite3_user_data(context));
    // Only the fields passed by kSortKeyCall are set, so a key function must not depend on the id
    // or the times.
    MemberDaemon::MemberRecord record;
    record.SetEmail(ValueText(values[0]));
    record.SetFirstName(ValueText(values[1]));
    record.SetMiddleName(ValueText(values[2]));
    record.SetLastName(ValueText(values[3]));
    record.SetCurrentFollowUpId(ValueText(values[4]));
    record.SetCurrentFollowUpStatus(sqlite3_value_int(values[5]));
    record.SetFollowUpStopped(sqlite3_value_int(values[6]) != 0);
    record.SetLastSentFollowUpId(ValueText(values[7]));
    // A C++ exception must not unwind through SQLite's C frames, so it is kept here and raised
    // again in ByKey.
    try {
        std::optional<std::string> key = (*call->keyOf)(record);
        if (key) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, as `key` is gone once the function
            // returns.
            sqlite3_result_blob64(context, key->data(), key->size(), SQLITE_TRANSIENT);
            return;
        }
        call->stopped = true;
    } catch (...) {
        call->failure = std::current_exception();
    }
    sqlite3_result_error(context, "The report was stopped.", -1);
}

} // namespace

MemberReportRows::MemberReportRows(MemberDaemon::SqliteMemberMapper& mapper, std::string ownerId)
    : mapper_(mapper), ownerId_(std::move(ownerId))
{
}

// Each batch is its own read transaction (the statement is reset after it).
bool MemberReportRows::ById(const Visit& visit)
{
    ReportConnection connection(mapper_.GetDatabasePath());
    ReportStatement statement(connection,
                              std::string("SELECT ") + kReportColumns +
                                  " FROM members WHERE owner_id = ? AND id > ? ORDER BY id LIMIT " +
                                  std::to_string(kReportBatch) + ";");
    sqlite3_bind_text(statement.Get(), 1, ownerId_.data(), static_cast<int>(ownerId_.size()),
                      SQLITE_STATIC);
    // Starts below id 0. Each page goes on after the last id seen, so rows added or removed
    // between pages do not shift it as they would an offset.
    std::int64_t after = -1;
    for (;;) {
        sqlite3_bind_int64(statement.Get(), 2, after);
        int rows = 0;
        while (statement.Step()) {
            ++rows;
            const MemberDaemon::MemberRecord record = ReportRecordOf(statement.Get());
            after = record.GetId();
            if (!visit(record))
                return false;
        }
        // Needed before the next bind, which SQLite refuses on a statement still running; the
        // owner binding survives the reset.
        statement.Reset();
        // A short page is the last: 5000 members come as 2048, 2048 and 904, while exactly 4096
        // take a third, empty page.
        if (rows < kReportBatch)
            return true;
    }
}

bool MemberReportRows::ByKey(const KeyOf& keyOf, const Visit& visit)
{
    ReportConnection connection(mapper_.GetDatabasePath());
    // Declared before the statement so that it outlives it, since SQLite holds its address.
    SortKeyCall call{&keyOf, false, nullptr};
    // Has to come before the prepare, which looks the function up by name.
    if (sqlite3_create_function_v2(connection.Handle(), kSortKeyFunction, 8, SQLITE_UTF8, &call,
                                   ComputeReportSortKey, nullptr, nullptr,
                                   nullptr) != SQLITE_OK)
        connection.Fail("Cannot sort the members");
    ReportStatement statement(connection, std::string("SELECT ") + kReportColumns +
                                              " FROM members WHERE owner_id = ? ORDER BY " +
                                              kSortKeyCall + ", id;");
    sqlite3_bind_text(statement.Get(), 1, ownerId_.data(), static_cast<int>(ownerId_.size()),
                      SQLITE_STATIC);
    try {
        while (statement.Step()) {
            if (!visit(ReportRecordOf(statement.Get())))
                return false;
        }
    } catch (const std::runtime_error&) {
        // Step reports both a key function that threw and a stop as a plain read error, so the
        // recorded cause is looked at first: the exception is raised again, a stop returns false,
        // and other errors go on.
        if (call.failure)
            std::rethrow_exception(call.failure);
        if (call.stopped)
            return false;
        throw;
    }
    return true;
}

} // namespace ReportDaemon

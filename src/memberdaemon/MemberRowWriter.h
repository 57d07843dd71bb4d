// Writes new rows of the members table one after another from members' values, keeping one
// prepared statement for as long as the rows have the same custom fields: a million-member
// import prepares its statement once, binds its texts without copying them and formats each
// date-time once for the rows that share it. Inside a transaction of the caller each row joins
// it; outside one, each row is a statement of its own. Used on one thread; the mapper and its
// file must outlive the writer.
#pragma once

#include "memberdaemon/MemberValues.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sqlite3x {
class sqlite3_command;
class sqlite3_connection;
} // namespace sqlite3x

namespace MemberDaemon {

class MemberRowWriter {
public:
    explicit MemberRowWriter(SqliteMemberMapper& mapper);
    ~MemberRowWriter();
    MemberRowWriter(const MemberRowWriter&) = delete;
    MemberRowWriter& operator=(const MemberRowWriter&) = delete;

    // The new row's id. Once the sequence has given the greatest id the program holds
    // (HeldMemberIds.h), the row takes a free id below it; when none is left, the row is taken
    // back and std::runtime_error raised.
    std::int32_t Insert(const MemberValues& values);
    // Writes every row `next` gives (it fills `values` with the next row; false when there is
    // none), by one INSERT ... SELECT for each run of rows with the same custom fields
    // (NewMemberRows.h), a row with more values than that takes a row at a time. The rows' ids
    // are not told. `next` runs inside SQLite's step: what it throws ends the write and reaches
    // the caller. Runs inside the caller's transaction: rows past the greatest id the program holds
    // take free ids below it; when none is left, std::runtime_error, which rolls the rows back.
    using NextRow = std::function<bool(MemberValues& values)>;
    void InsertAll(const NextRow& next);

private:
    // A date-time's text, formatted again only when the time differs from the last one.
    struct TimeText {
        bool formatted = false;
        boost::posix_time::ptime time;
        std::string text;
    };
    class RunSource;
    void Prepare(const MemberValues& values);
    void PrepareRun(const MemberValues& values);
    const std::string& TextOf(std::size_t column, const boost::posix_time::ptime& time);
    // The address's identity, in a text kept until the next call.
    const std::string& IdentityOf(std::string_view address);
    std::int32_t TakeFreeId(std::int64_t storedId);

    std::shared_ptr<sqlite3x::sqlite3_connection> connection_;
    std::unique_ptr<sqlite3x::sqlite3_command> command_;
    std::vector<std::string> statementFields_; // the custom fields the statement lists
    std::unique_ptr<sqlite3x::sqlite3_command> runCommand_; // the INSERT ... SELECT
    std::vector<std::string> runFields_;
    std::vector<TimeText> timeTexts_; // one for each fixed column
    std::string identityText_;
    std::int64_t nextFreeId_ = -1; // where the search for a free id goes on (HeldMemberIds.h)
};

} // namespace MemberDaemon

// The conversion between a row of table "members" and a member record. Rows are read by position
// (0 id ... 16 owner_id, custom-field columns after them); records are written as a map of
// column texts, or, by a bulk insert, straight from a member's values column by column.
#pragma once

#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/MemberValues.h"

#include "sqlite3x/Sqlite3Reader.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace MemberDaemon {

// Column name to the text written for it, byte-wise ordered: every fixed column but the id, and
// "_cust_" + name for each custom field of the record. Flags are "1" or "0", the status its
// decimal text, date-times FormatTimeIso ("" when not set), "email_key" the identity of the
// address.
using ColumnValues = std::map<std::string, std::string>;
ColumnValues MakeColumnValues(const MemberRecord& record);

// The value of a fixed column as a bulk insert binds it: a text, a number (which the column's
// integer affinity makes of the text MakeColumnValues gives), a date-time (bound as the text
// MakeColumnValues gives) or an address whose identity is bound (AddressIdentity of the text).
struct FixedColumnValue {
    enum class Kind { text, number, time, identity };
    Kind kind = Kind::text;
    std::string_view text;
    std::int64_t number = 0;
    boost::posix_time::ptime time;
};
struct FixedColumn {
    std::string_view name;
    FixedColumnValue (*value)(const MemberValues& values);
};
// Every fixed column but the id, in byte-wise order of the names.
std::span<const FixedColumn> FixedColumns();

// Advances the reader of a query over all columns of "members" and makes a record of the row:
// null when there is none. Columns after owner_id whose names begin with "_cust_" become custom
// fields; other extra columns are ignored. The record comes back unmodified.
std::unique_ptr<MemberRecord> ReadRecord(sqlite3x::sqlite3_reader& reader);

} // namespace MemberDaemon

// The conversion between a row of table "members" and a member record. Rows are read by position
// (0 id ... 16 owner_id, custom-field columns after them); records are written as a map of
// column texts, so that a statement lists columns and binds values in one order.
#pragma once

#include "memberdaemon/MemberRecord.h"

#include "sqlite3x/Sqlite3Reader.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace MemberDaemon {

// The 17 fixed columns in table order.
inline constexpr std::array<std::string_view, 17> kMemberColumns = {"id",
                                                                    "email",
                                                                    "first",
                                                                    "middle",
                                                                    "last",
                                                                    "notes",
                                                                    "is_active",
                                                                    "current_fup_id",
                                                                    "last_reply_at",
                                                                    "opt_in_headers",
                                                                    "subscribed_at",
                                                                    "current_fup_at",
                                                                    "current_fup_status",
                                                                    "is_fup_stopped",
                                                                    "last_sent_fup_id",
                                                                    "last_sent_fup_at",
                                                                    "owner_id"};

// Column name to the text written for it, byte-wise ordered: every fixed column but the id, and
// "_cust_" + name for each custom field of the record. Flags are "1" or "0", the status its
// decimal text, date-times FormatTimeIso ("" when not set).
using ColumnValues = std::map<std::string, std::string>;
ColumnValues MakeColumnValues(const MemberRecord& record);

// Advances the reader of a query over all columns of "members" and makes a record of the row:
// null when there is none. Columns after owner_id whose names begin with "_cust_" become custom
// fields; other extra columns are ignored. The record comes back unmodified.
std::unique_ptr<MemberRecord> ReadRecord(sqlite3x::sqlite3_reader& reader);

} // namespace MemberDaemon

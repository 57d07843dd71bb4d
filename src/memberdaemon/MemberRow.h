// The conversion between a row of table "members" and a member record. Rows are read by position
// (0 id ... 16 owner_id, custom-field columns after them); records are written as a map of
// column texts, so that a statement lists columns and binds values in one order.
#pragma once

#include "memberdaemon/MemberRecord.h"

#include "sqlite3x/Sqlite3Reader.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace MemberDaemon {

// Column name to the text written for it, byte-wise ordered: every fixed column but the id, and
// "_cust_" + name for each custom field of the record. Flags are "1" or "0", the status its
// decimal text, date-times FormatTimeIso ("" when not set).
using ColumnValues = std::map<std::string, std::string>;
ColumnValues MakeColumnValues(const MemberRecord& record);

// The same columns and texts as MakeColumnValues, in the same order, into storage that a bulk
// insert reuses for every row instead of building a map per member. The custom-field columns
// come first ("_cust_" sorts before every fixed name), in the order of the record's fields;
// `customFields` receives those fields, `texts` every value.
void MakeColumnTexts(const MemberRecord& record,
                     std::vector<std::pair<std::string, std::string>>& customFields,
                     std::vector<std::string>& texts);
// The fixed column names in the order of MakeColumnTexts.
const std::vector<std::string>& FixedColumnNames();

// Advances the reader of a query over all columns of "members" and makes a record of the row:
// null when there is none. Columns after owner_id whose names begin with "_cust_" become custom
// fields; other extra columns are ignored. The record comes back unmodified.
std::unique_ptr<MemberRecord> ReadRecord(sqlite3x::sqlite3_reader& reader);

} // namespace MemberDaemon

/*
 * Converts members in both directions between objects and table rows. For writing, one table pairs
 * each fixed column name with a function that picks its value from a MemberValues;
 * MakeColumnValues turns these values into texts, while bulk writers take the same table through
 * FixedColumns and bind the values themselves. For reading, ReadRecord goes by column position and
 * does not use that table, so a new column has to be added in both places.
 */
#include "memberdaemon/MemberRow.h"

#include "memberdaemon/CustomFieldNames.h"
#include "memberdaemon/HeldMemberIds.h"

#include "utility/address/AddressIdentity.h"
#include "utility/time/TimeFormat.h"

#include <string>

namespace MemberDaemon {

namespace {

// A text of no characters is the empty text, never SQL's NULL, wherever its view points.
FixedColumnValue Text(std::string_view text)
{
    return {FixedColumnValue::Kind::text, text.data() ? text : std::string_view(""), 0, {}};
}

FixedColumnValue Number(std::int64_t number)
{
    return {FixedColumnValue::Kind::number, {}, number, {}};
}

FixedColumnValue Time(const boost::posix_time::ptime& time)
{
    return {FixedColumnValue::Kind::time, {}, 0, time};
}

FixedColumnValue Identity(std::string_view address)
{
    // A null data pointer is replaced as in Text, so that an empty address still counts as a text.
    return {
        FixedColumnValue::Kind::identity, address.data() ? address : std::string_view(""), 0, {}};
}

using Values = MemberValues;

// Keep the names in byte-wise order, as FixedColumns promises. Bulk writers use an entry's index
// both for its place in the column list and for its value. The text values are views, valid no
// longer than the texts behind the MemberValues passed in.
const FixedColumn fixedColumns[] = {
    {"current_fup_at", [](const Values& v) { return Time(v.currentFollowUpAt); }},
    {"current_fup_id", [](const Values& v) { return Text(v.currentFollowUpId); }},
    {"current_fup_status", [](const Values& v) { return Number(v.currentFollowUpStatus); }},
    {"email", [](const Values& v) { return Text(v.email); }},
    {"email_key", [](const Values& v) { return Identity(v.email); }},
    {"first", [](const Values& v) { return Text(v.firstName); }},
    {"is_active", [](const Values& v) { return Number(v.active ? 1 : 0); }},
    {"is_fup_stopped", [](const Values& v) { return Number(v.followUpStopped ? 1 : 0); }},
    {"last", [](const Values& v) { return Text(v.lastName); }},
    {"last_reply_at", [](const Values& v) { return Time(v.lastReplyAt); }},
    {"last_sent_fup_at", [](const Values& v) { return Time(v.lastSentFollowUpAt); }},
    {"last_sent_fup_id", [](const Values& v) { return Text(v.lastSentFollowUpId); }},
    {"middle", [](const Values& v) { return Text(v.middleName); }},
    {"notes", [](const Values& v) { return Text(v.notes); }},
    {"opt_in_headers", [](const Values& v) { return Text(v.optInHeaders); }},
    {"owner_id", [](const Values& v) { return Text(v.ownerId); }},
    {"subscribed_at", [](const Values& v) { return Time(v.subscribedAt); }},
};

std::string ColumnText(const FixedColumnValue& value)
{
    // Without a default case, a compiler can warn when a new kind is not handled here. The text
    // kind leaves the switch for the plain copy below.
    switch (value.kind) {
    case FixedColumnValue::Kind::number:
        return std::to_string(value.number);
    case FixedColumnValue::Kind::time:
        return FormatTimeIso(value.time);
    case FixedColumnValue::Kind::identity:
        return AddressIdentity(value.text);
    case FixedColumnValue::Kind::text:
        break;
    }
    return std::string(value.text);
}

} // namespace

ColumnValues MakeColumnValues(const MemberRecord& record)
{
    MemberValues values;
    // The values only point into the record, which outlives them here; the map receives copies.
    ViewMemberRecord(record, values);
    ColumnValues texts;
    for (const FixedColumn& column : fixedColumns)
        texts.emplace(column.name, ColumnText(column.value(values)));
    // The map's emplace keeps an entry that is already there. The "_cust_" prefix keeps a custom
    // field named "email" apart from the fixed column of that name.
    for (const auto& [name, value] : values.customFields)
        texts.emplace(CustomFieldColumn(name), value);
    return texts;
}

std::span<const FixedColumn> FixedColumns()
{
    return fixedColumns;
}

std::unique_ptr<MemberRecord> ReadRecord(sqlite3x::sqlite3_reader& reader)
{
    if (!reader.read())
        return nullptr;
    auto record = std::make_unique<MemberRecord>();
    // Read as 64 bits because SQLite row ids can be larger than the 32-bit ids that records hold.
    record->SetId(HeldMemberId(reader.getint64(0)));
    record->SetEmail(reader.getstring(1));
    record->SetFirstName(reader.getstring(2));
    record->SetMiddleName(reader.getstring(3));
    record->SetLastName(reader.getstring(4));
    record->SetNotes(reader.getstring(5));
    record->SetActive(reader.getint(6) != 0);
    record->SetCurrentFollowUpId(reader.getstring(7));
    record->SetLastReplyAt(ParseTime(reader.getstring(8)));
    record->SetOptInHeaders(reader.getstring(9));
    record->SetSubscribedAt(ParseTime(reader.getstring(10)));
    record->SetCurrentFollowUpAt(ParseTime(reader.getstring(11)));
    record->SetCurrentFollowUpStatus(reader.getint(12));
    record->SetFollowUpStopped(reader.getint(13) != 0);
    record->SetLastSentFollowUpId(reader.getstring(14));
    record->SetLastSentFollowUpAt(ParseTime(reader.getstring(15)));
    record->SetOwnerId(reader.getstring(16));
    int columnCount = reader.getcolcount();
    // Position 16 is owner_id, so 17 is the first column recognised by name. The column email_key
    // has no position among those before it and, lacking the prefix, is skipped here; it can be
    // derived from the address again.
    for (int column = 17; column < columnCount; ++column) {
        std::string name = reader.getcolname(column);
        // The prefix is cut off again: "_cust_City" sets the field "City".
        if (IsCustomFieldColumn(name))
            record->SetCustomField(name.substr(kCustomFieldPrefix.size()),
                                   reader.getstring(column));
    }
    // This has to follow the setters, so that filling the record from its row does not leave it
    // marked as changed.
    record->SetModified(false);
    return record;
}

} // namespace MemberDaemon

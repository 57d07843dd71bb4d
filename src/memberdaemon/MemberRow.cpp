#include "memberdaemon/MemberRow.h"

#include "memberdaemon/CustomFieldNames.h"

#include "utility/time/TimeFormat.h"

#include <iterator>
#include <string>

namespace MemberDaemon {

namespace {

const char* FlagText(bool flag)
{
    return flag ? "1" : "0";
}

} // namespace

namespace {

struct FixedColumn {
    const char* name;
    std::string (*text)(const MemberRecord& record);
};

// Every fixed column but the id, in byte-wise order of the names.
const FixedColumn fixedColumns[] = {
    {"current_fup_at", [](const MemberRecord& r) { return FormatTimeIso(r.GetCurrentFollowUpAt()); }},
    {"current_fup_id", [](const MemberRecord& r) { return r.GetCurrentFollowUpId(); }},
    {"current_fup_status",
     [](const MemberRecord& r) { return std::to_string(r.GetCurrentFollowUpStatus()); }},
    {"email", [](const MemberRecord& r) { return r.GetEmail(); }},
    {"first", [](const MemberRecord& r) { return r.GetFirstName(); }},
    {"is_active", [](const MemberRecord& r) { return std::string(FlagText(r.IsActive())); }},
    {"is_fup_stopped",
     [](const MemberRecord& r) { return std::string(FlagText(r.IsFollowUpStopped())); }},
    {"last", [](const MemberRecord& r) { return r.GetLastName(); }},
    {"last_reply_at", [](const MemberRecord& r) { return FormatTimeIso(r.GetLastReplyAt()); }},
    {"last_sent_fup_at",
     [](const MemberRecord& r) { return FormatTimeIso(r.GetLastSentFollowUpAt()); }},
    {"last_sent_fup_id", [](const MemberRecord& r) { return r.GetLastSentFollowUpId(); }},
    {"middle", [](const MemberRecord& r) { return r.GetMiddleName(); }},
    {"notes", [](const MemberRecord& r) { return r.GetNotes(); }},
    {"opt_in_headers", [](const MemberRecord& r) { return r.GetOptInHeaders(); }},
    {"owner_id", [](const MemberRecord& r) { return r.GetOwnerId(); }},
    {"subscribed_at", [](const MemberRecord& r) { return FormatTimeIso(r.GetSubscribedAt()); }},
};

} // namespace

ColumnValues MakeColumnValues(const MemberRecord& record)
{
    ColumnValues values;
    for (const FixedColumn& column : fixedColumns)
        values.emplace(column.name, column.text(record));
    for (auto& [name, value] : record.GetCustomFields())
        values.emplace(CustomFieldColumn(name), std::move(value));
    return values;
}

void MakeColumnTexts(const MemberRecord& record,
                     std::vector<std::pair<std::string, std::string>>& customFields,
                     std::vector<std::string>& texts)
{
    customFields = record.GetCustomFields();
    texts.resize(customFields.size() + std::size(fixedColumns));
    std::size_t index = 0;
    for (auto& field : customFields)
        texts[index++] = field.second;
    for (const FixedColumn& column : fixedColumns)
        texts[index++] = column.text(record);
}

const std::vector<std::string>& FixedColumnNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const FixedColumn& column : fixedColumns)
            list.emplace_back(column.name);
        return list;
    }();
    return names;
}

std::unique_ptr<MemberRecord> ReadRecord(sqlite3x::sqlite3_reader& reader)
{
    if (!reader.read())
        return nullptr;
    auto record = std::make_unique<MemberRecord>();
    record->SetId(static_cast<std::int32_t>(reader.getint64(0)));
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
    for (int column = 17; column < columnCount; ++column) {
        std::string name = reader.getcolname(column);
        if (IsCustomFieldColumn(name))
            record->SetCustomField(name.substr(kCustomFieldPrefix.size()),
                                   reader.getstring(column));
    }
    record->SetModified(false);
    return record;
}

} // namespace MemberDaemon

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

// Each writes its text into the storage given, whose room a bulk insert uses again row by row.
struct FixedColumn {
    const char* name;
    void (*text)(const MemberRecord& record, std::string& out);
};

// Every fixed column but the id, in byte-wise order of the names.
const FixedColumn fixedColumns[] = {
    {"current_fup_at",
     [](const MemberRecord& r, std::string& out) { FormatTimeIso(r.GetCurrentFollowUpAt(), out); }},
    {"current_fup_id", [](const MemberRecord& r, std::string& out) { out = r.GetCurrentFollowUpId(); }},
    {"current_fup_status",
     [](const MemberRecord& r, std::string& out) { out = std::to_string(r.GetCurrentFollowUpStatus()); }},
    {"email", [](const MemberRecord& r, std::string& out) { out = r.GetEmail(); }},
    {"first", [](const MemberRecord& r, std::string& out) { out = r.GetFirstName(); }},
    {"is_active", [](const MemberRecord& r, std::string& out) { out = FlagText(r.IsActive()); }},
    {"is_fup_stopped",
     [](const MemberRecord& r, std::string& out) { out = FlagText(r.IsFollowUpStopped()); }},
    {"last", [](const MemberRecord& r, std::string& out) { out = r.GetLastName(); }},
    {"last_reply_at",
     [](const MemberRecord& r, std::string& out) { FormatTimeIso(r.GetLastReplyAt(), out); }},
    {"last_sent_fup_at",
     [](const MemberRecord& r, std::string& out) { FormatTimeIso(r.GetLastSentFollowUpAt(), out); }},
    {"last_sent_fup_id",
     [](const MemberRecord& r, std::string& out) { out = r.GetLastSentFollowUpId(); }},
    {"middle", [](const MemberRecord& r, std::string& out) { out = r.GetMiddleName(); }},
    {"notes", [](const MemberRecord& r, std::string& out) { out = r.GetNotes(); }},
    {"opt_in_headers", [](const MemberRecord& r, std::string& out) { out = r.GetOptInHeaders(); }},
    {"owner_id", [](const MemberRecord& r, std::string& out) { out = r.GetOwnerId(); }},
    {"subscribed_at",
     [](const MemberRecord& r, std::string& out) { FormatTimeIso(r.GetSubscribedAt(), out); }},
};

} // namespace

ColumnValues MakeColumnValues(const MemberRecord& record)
{
    ColumnValues values;
    for (const FixedColumn& column : fixedColumns)
        column.text(record, values[column.name]);
    for (auto& [name, value] : record.GetCustomFields())
        values.emplace(CustomFieldColumn(name), std::move(value));
    return values;
}

// Assigned element by element, so that the storage of the last row is used again.
void MakeColumnTexts(const MemberRecord& record,
                     std::vector<std::pair<std::string, std::string>>& customFields,
                     std::vector<std::string>& texts)
{
    const std::map<std::string, std::string>& fields = record.GetCustomFieldMap();
    customFields.resize(fields.size());
    texts.resize(fields.size() + std::size(fixedColumns));
    std::size_t index = 0;
    for (const auto& [name, value] : fields) {
        customFields[index].first = name;
        customFields[index].second = value;
        texts[index++] = value;
    }
    for (const FixedColumn& column : fixedColumns)
        column.text(record, texts[index++]);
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

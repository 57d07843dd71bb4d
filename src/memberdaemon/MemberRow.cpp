#include "memberdaemon/MemberRow.h"

#include "memberdaemon/CustomFieldNames.h"

#include "utility/time/TimeFormat.h"

#include <string>

namespace MemberDaemon {

namespace {

const char* FlagText(bool flag)
{
    return flag ? "1" : "0";
}

} // namespace

ColumnValues MakeColumnValues(const MemberRecord& record)
{
    ColumnValues values{
        {"email", record.GetEmail()},
        {"first", record.GetFirstName()},
        {"middle", record.GetMiddleName()},
        {"last", record.GetLastName()},
        {"notes", record.GetNotes()},
        {"is_active", FlagText(record.IsActive())},
        {"current_fup_id", record.GetCurrentFollowUpId()},
        {"last_reply_at", FormatTimeIso(record.GetLastReplyAt())},
        {"opt_in_headers", record.GetOptInHeaders()},
        {"subscribed_at", FormatTimeIso(record.GetSubscribedAt())},
        {"current_fup_at", FormatTimeIso(record.GetCurrentFollowUpAt())},
        {"current_fup_status", std::to_string(record.GetCurrentFollowUpStatus())},
        {"is_fup_stopped", FlagText(record.IsFollowUpStopped())},
        {"last_sent_fup_id", record.GetLastSentFollowUpId()},
        {"last_sent_fup_at", FormatTimeIso(record.GetLastSentFollowUpAt())},
        {"owner_id", record.GetOwnerId()},
    };
    for (auto& [name, value] : record.GetCustomFields())
        values.emplace(CustomFieldColumn(name), std::move(value));
    return values;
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

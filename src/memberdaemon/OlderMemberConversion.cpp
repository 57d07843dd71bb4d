/*
 * Copies a subscriber of the older list format into a new member record, converting UTC seconds to
 * local calendar times on the way. The whole copy runs under the older record's table lock, so the
 * fields belong to one state of the row. Helpers report trouble by throwing; the one public
 * function catches everything, logs it and returns null.
 */
#include "memberdaemon/OlderMemberConversion.h"

#include "utility/log/Log.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <ctime>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>

namespace MemberDaemon {

namespace {

// Years that a calendar date can hold.
constexpr long long FirstYear = 1400;
constexpr long long LastYear = 9999;

// The local date and time of day of an older time; 0 is "not set".
boost::posix_time::ptime OlderTimeToLocal(std::int64_t seconds)
{
    if (seconds == 0)
        return boost::posix_time::ptime(boost::posix_time::not_a_date_time);
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    // A failed localtime_r gives year 0, which the range check below rejects along with real years
    // outside 1400 to 9999. The check has to precede the narrowing to unsigned short, where the
    // year 67536 would turn into 2000.
    const long long year = localtime_r(&time, &local) ? local.tm_year + 1900LL : 0;
    if (year < FirstYear || year > LastYear)
        throw std::out_of_range("the time " + std::to_string(seconds) +
                                " has no local calendar date");
    return boost::posix_time::ptime(
        boost::gregorian::date(static_cast<unsigned short>(year),
                               static_cast<unsigned short>(local.tm_mon + 1),
                               static_cast<unsigned short>(local.tm_mday)),
        boost::posix_time::time_duration(local.tm_hour, local.tm_min, local.tm_sec));
}

bool IsBookkeepingField(const std::string& name)
{
    return name.starts_with("__");
}

// Field by field, in the record's setter order; call while holding the table lock.
void ConvertOldMember(const IOlderSubscriberRecord& older, MemberRecord& record)
{
    // The numbers do not follow the usual order of a name: field 4 is the last name and field 3
    // the middle one.
    record.SetEmail(older.GetField1());
    record.SetFirstName(older.GetField2());
    record.SetLastName(older.GetField4());
    record.SetMiddleName(older.GetField3());
    record.SetNotes(older.GetNotes());
    SetMemberInactive(older.GetStatus() != 0, record);
    record.SetFollowUpStopped(older.IsFollowUpStopped());
    record.SetCurrentFollowUpId(older.GetField7());
    record.SetCurrentFollowUpStatus(older.GetCurrentFollowUpStatus());
    record.SetLastReplyAt(OlderTimeToLocal(older.GetLastReplyAt()));
    record.SetSubscribedAt(OlderTimeToLocal(older.GetSubscribedAt()));
    record.SetCurrentFollowUpAt(OlderTimeToLocal(older.GetCurrentFollowUpAt()));
    record.SetLastSentFollowUpAt(OlderTimeToLocal(older.GetLastSentFollowUpAt()));
    record.SetLastSentFollowUpId(older.GetLastSentFollowUpId());
    record.SetOptInHeaders(older.GetOptInHeaders());
    for (const auto& [name, value] : older.GetCustomFields())
        if (!IsBookkeepingField(name))
            record.SetCustomField(name, value);
    // Stays after every setter, so that no mark left by one of them survives.
    record.SetModified(false);
}

// The record is null when taking the lock or making the record failed, and its address may still
// be empty when reading the first field failed; the log line then shows an empty name.
void LogFailedConversion(const MemberRecord* record, const char* reason)
{
    const std::string email = record ? record->GetEmail() : std::string();
    WriteLog(LogLevel::Error, "The older subscriber \"%s\" was not converted: %s", email.c_str(),
             reason);
}

} // namespace

std::unique_ptr<MemberRecord> CreateMemberRecordFromOldMember(const IOlderSubscriberRecord& older)
{
    // Declared outside the try block so that the handlers can name the address of a half-filled
    // record. By the time they run, the lock guard is gone, so logging does not hold up the table.
    std::unique_ptr<MemberRecord> record;
    try {
        std::lock_guard tableLock(older.GetTableLock());
        record = std::make_unique<MemberRecord>();
        ConvertOldMember(older, *record);
        return record;
    } catch (const std::exception& error) {
        LogFailedConversion(record.get(), error.what());
    } catch (...) {
        LogFailedConversion(record.get(), "unknown error");
    }
    return nullptr;
}

} // namespace MemberDaemon

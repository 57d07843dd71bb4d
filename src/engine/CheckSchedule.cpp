/*
 * Turns the settings into a list of minutes of the day and compares the latest one reached with
 * the minute at which the last cycle finished. Schedule text is split at semicolons, and -1 marks
 * a bad item, which sends the whole text to the periodic fallback. ReadDaySchedule returns a
 * sorted list with at least one entry, and IsCheckDueAt needs both for its binary search and its
 * use of the last element.
 */
#include "engine/CheckSchedule.h"

#include "utility/log/Log.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/time/Clock.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr int kMinutesPerDay = 1440;
constexpr int kFallbackPeriod = 5;

// The leading number of the text as atoi reads it, clamped to int instead of overflowing.
int ReadLeadingInt(std::string_view text)
{
    // strtol needs a terminated string, which a view does not promise. Text without a leading
    // number reads as 0, so "ab:30" becomes minute 30.
    std::string copy(text);
    long value = std::strtol(copy.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

int ItemMinutes(std::string_view item)
{
    // Without a colon, npos makes the whole item the hours: "8" gives 480.
    std::size_t colon = item.find(':');
    std::string_view hoursText = item.substr(0, colon);
    std::string_view minutesText =
        colon == std::string_view::npos ? std::string_view() : item.substr(colon + 1);
    if (hoursText.empty())
        return -1;
    // Compared unsigned, so negative numbers fail as well.
    auto hours = static_cast<unsigned>(ReadLeadingInt(hoursText));
    auto minutes = static_cast<unsigned>(minutesText.empty() ? 0 : ReadLeadingInt(minutesText));
    if (hours > 24 || minutes > 59)
        return -1;
    // "12:30" gives 750 and "24:15" gives 15. Valid results run from 0 to 1439, so -1 stays free
    // as the error mark.
    return static_cast<int>((hours == 24 ? 0 : hours) * 60 + minutes);
}

std::vector<int> FallbackSchedule()
{
    WriteLog(LogLevel::Warning,
             "The schedule settings are invalid. Defaulting to checking every %i minutes.\n",
             kFallbackPeriod);
    return BuildPeriodicSchedule(kFallbackPeriod);
}

// Empty when one item is bad: a half-valid list would check at times the user never chose.
std::vector<int> ParseSchedule(std::string_view text)
{
    std::vector<int> schedule;
    std::size_t position = 0;
    int minutes = 0;
    while (ParseNextScheduleTime(text, position, minutes)) {
        if (minutes < 0)
            return {};
        schedule.push_back(minutes);
    }
    return schedule;
}

int MinuteOfDay(const std::tm& time)
{
    return time.tm_hour * 60 + time.tm_min;
}

} // namespace

bool ParseNextScheduleTime(std::string_view text, std::size_t& position, int& minutes)
{
    if (position >= text.size())
        return false;
    std::size_t end = text.find(';', position);
    std::string_view item = text.substr(
        position, end == std::string_view::npos ? std::string_view::npos : end - position);
    // After a trailing ";" the position equals the size and the next call ends the walk, so
    // "08:00;" is one valid item. In "08:00;;09:00" the empty middle item gives -1.
    position = end == std::string_view::npos ? text.size() : end + 1;
    minutes = ItemMinutes(item);
    return true;
}

std::vector<int> BuildPeriodicSchedule(int period)
{
    std::vector<int> schedule;
    // The count restarts at midnight: a period of 7 ends at 1435, five minutes before the next
    // day's 0. A period of 0 would never leave the loop.
    for (int minute = 0; minute < kMinutesPerDay; minute += period)
        schedule.push_back(minute);
    return schedule;
}

std::vector<int> ReadDaySchedule()
{
    std::vector<int> schedule;
    if (GetRecentSettingInt(Settings::Service::UsePeriod) != 0) {
        int period = GetRecentSettingInt(Settings::Service::Period);
        schedule = period < 1 ? FallbackSchedule() : BuildPeriodicSchedule(period);
    } else {
        schedule = ParseSchedule(GetRecentSettingString(Settings::Service::Schedule));
        if (schedule.empty())
            schedule = FallbackSchedule();
    }
    std::sort(schedule.begin(), schedule.end());
    // unique drops only neighbouring duplicates, hence the sort before it.
    schedule.erase(std::unique(schedule.begin(), schedule.end()), schedule.end());
    return schedule;
}

bool IsCheckDueAt(const std::vector<int>& schedule, int nowMinute, int lastMinute)
{
    // Finds the first time later than now, so a time equal to now counts as reached.
    auto after = std::upper_bound(schedule.begin(), schedule.end(), nowMinute);
    if (after == schedule.begin()) {
        // The day's first time has not come yet: due only when no cycle finished today and the
        // day's last time (of yesterday) lies after midnight's first minute.
        if (lastMinute >= 0)
            return false;
        // Here lastMinute is -1. With times 480 and 750 at minute 300, 749 is above 0 and a check
        // is due; once it has finished, the test above answers no until 480.
        return schedule.back() + lastMinute > 0;
    }
    int latest = *(after - 1);
    // With 750 as the latest time, a cycle finished at 500 leaves a check due, while one finished
    // at 750 itself does not.
    return lastMinute < latest;
}

bool IsCheckDue()
{
    std::vector<int> schedule = ReadDaySchedule();
    std::tm now = boost::posix_time::to_tm(Clock::Instance().Now());
    std::time_t lastCompleted = GetRecentSettingInt(Settings::Service::LastCompleted);
    std::tm last{};
    // Stays -1 unless the last cycle finished on today's local date. The year is compared as well
    // because tm_yday repeats every year.
    int lastMinute = -1;
    if (localtime_r(&lastCompleted, &last) && last.tm_year == now.tm_year &&
        last.tm_yday == now.tm_yday)
        lastMinute = MinuteOfDay(last);
    return IsCheckDueAt(schedule, MinuteOfDay(now), lastMinute);
}

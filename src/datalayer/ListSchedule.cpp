/*
 * Decides whether a moment lies inside a weekly schedule, working in whole minutes expressed as
 * seconds of the day. The weekday is tested first, so on an excluded day the window's texts are
 * not even parsed. The overload without a time passes in the clock's.
 */
#include "datalayer/ListSchedule.h"

#include "datalayer/LeadingNumber.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/TrimText.h"
#include "utility/time/Clock.h"

namespace DataLayer {

namespace {

constexpr int secondsPerMinute = 60;
// An empty end: 24 hours and 1 minute, so that 24:00 itself is still inside.
constexpr int endOfDaySeconds = 24 * 3600 + 60;

} // namespace

int ParseScheduleTime(std::string_view text)
{
    text = text.substr(0, text.find(';'));
    std::size_t colon = text.find(':');
    std::string_view hoursText = text.substr(0, colon);
    std::string_view minutesText =
        colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    if (hoursText.empty())
        return -1;
    int hours = LeadingInt(hoursText);
    int minutes = LeadingInt(minutesText);
    // As unsigned, a negative number becomes huge, so "-1:00" fails the same test.
    if (static_cast<unsigned>(hours) > 24 || static_cast<unsigned>(minutes) > 59)
        return -1;
    return (hours == 24 ? 0 : hours) * 60 + minutes;
}

bool IsWithinSchedule(int weekdayMask, bool windowInUse, std::string_view start,
                      std::string_view end, const boost::posix_time::ptime& now)
{
    if (now.is_special())
        ThrowZqkException(InternalErrorText(), 0);
    int weekday = now.date().day_of_week().as_number(); // 0 is Sunday
    // Sunday moves from 0 to 6, Wednesday from 3 to 2.
    int dayIndex = (weekday + 6) % 7;                   // 0 is Monday
    if ((weekdayMask & (1 << dayIndex)) == 0)
        return false;
    if (!windowInUse)
        return true;

    start = TrimWhiteSpace(start);
    end = TrimWhiteSpace(end);
    int startSeconds = start.empty() ? 0 : ParseScheduleTime(start) * secondsPerMinute;
    int endSeconds = end.empty() ? endOfDaySeconds : ParseScheduleTime(end) * secondsPerMinute;
    if (endSeconds == startSeconds) {
        startSeconds = 0;
        endSeconds = endOfDaySeconds;
    }
    auto timeOfDay = now.time_of_day();
    // Seconds are dropped, so 17:00:59 is still inside a window ending at 17:00.
    int nowSeconds =
        static_cast<int>(timeOfDay.hours() * 60 + timeOfDay.minutes()) * secondsPerMinute;

    // For 22:00 to 6:00 the test is 79200 >= now >= 21600: 12:00 is outside, 23:00 inside. An end
    // of "24:00" parses as 0 and so takes this branch after any later start.
    bool outside = endSeconds < startSeconds
                       ? startSeconds >= nowSeconds && nowSeconds >= endSeconds
                       : nowSeconds < startSeconds || nowSeconds > endSeconds;
    return !outside;
}

bool IsWithinSchedule(int weekdayMask, bool windowInUse, std::string_view start,
                      std::string_view end)
{
    return IsWithinSchedule(weekdayMask, windowInUse, start, end, Clock::Instance().Now());
}

} // namespace DataLayer

// The weekly schedule that restricts a list to certain weekdays and a time window of the day,
// and the reading of the "H:MM" times it is set with.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <string_view>

namespace DataLayer {

// Minutes after midnight of a time of day "H:MM" ("8" is 08:00, "24:15" is 00:15); only the text
// before a first ";" counts. -1 for an empty hour, an hour above 24 or minutes above 59.
int ParseScheduleTime(std::string_view text);

// Whether `now` (local time) falls on a weekday of the mask (bit 0 Monday ... bit 6 Sunday) and,
// when the window is in use, within the window from `start` to `end` ("H:MM"; empty: the day's
// start or end). A window across midnight excludes both of its ends, any other includes them;
// equal ends mean the whole day. The Internal error when `now` is not a valid time.
bool IsWithinSchedule(int weekdayMask, bool windowInUse, std::string_view start,
                      std::string_view end, const boost::posix_time::ptime& now);
// The same against the clock's local time.
bool IsWithinSchedule(int weekdayMask, bool windowInUse, std::string_view start,
                      std::string_view end);

} // namespace DataLayer

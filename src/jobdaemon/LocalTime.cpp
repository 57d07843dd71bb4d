/*
 * Cuts the clock's fraction of a second instead of rounding it: 10:15:42.9 becomes 10:15:42, on
 * the same date.
 */
#include "jobdaemon/LocalTime.h"

#include "utility/time/Clock.h"

namespace JobDaemon {

boost::posix_time::ptime NowToTheSecond()
{
    boost::posix_time::ptime now = Clock::Instance().Now();
    boost::posix_time::time_duration day = now.time_of_day();
    return {now.date(),
            boost::posix_time::time_duration(day.hours(), day.minutes(), day.seconds())};
}

} // namespace JobDaemon

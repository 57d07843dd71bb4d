// A Boost date-time as the calendar time the rules engine's time conditions compare with: the
// date and time of day read as local time, daylight saving time as the system says.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <ctime>

// A special value (not-a-date-time, infinity) or a time the system cannot represent gives the
// time of 1977-01-01 00:00:00 instead.
std::time_t PtimeToCTime(const boost::posix_time::ptime& time);

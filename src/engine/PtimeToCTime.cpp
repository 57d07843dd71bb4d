/*
 * Converts a Boost time through local calendar fields and mktime, and falls back to a fixed date
 * when that fails.
 */
#include "engine/PtimeToCTime.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>

#include <optional>
#include <stdexcept>

namespace {

std::optional<std::time_t> LocalCalendarTime(const boost::posix_time::ptime& time)
{
    // Tested first, because a special value has no year, month or day to read.
    if (time.is_special())
        return std::nullopt;
    boost::gregorian::date date = time.date();
    // The time of day is split from one count: 13:45:30 is 49,530,000,000 microseconds, giving
    // hour 13, minute 825 % 60 = 45 and second 49530 % 60 = 30. Fractions of a second are dropped.
    boost::posix_time::time_duration::tick_type microseconds =
        time.time_of_day().total_microseconds();
    std::tm fields{};
    // The tm fields count years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    fields.tm_year = date.year() - 1900;
    fields.tm_mon = date.month() - 1;
    fields.tm_mday = date.day();
    fields.tm_hour = static_cast<int>(microseconds / 3'600'000'000);
    fields.tm_min = static_cast<int>(microseconds / 60'000'000 % 60);
    fields.tm_sec = static_cast<int>(microseconds / 1'000'000 % 60);
    fields.tm_isdst = -1;
    fields.tm_wday = -1; // mktime sets it only when it succeeds (its -1 result is a valid time)
    std::time_t result = std::mktime(&fields);
    if (fields.tm_wday < 0)
        return std::nullopt;
    return result;
}

} // namespace

std::time_t PtimeToCTime(const boost::posix_time::ptime& time)
{
    static const boost::posix_time::ptime fallback(boost::gregorian::date(1977, 1, 1)); // 00:00:00
    if (std::optional<std::time_t> converted = LocalCalendarTime(time))
        return *converted;
    if (std::optional<std::time_t> converted = LocalCalendarTime(fallback))
        return *converted;
    // Reached only when the fallback date cannot be converted either.
    throw std::out_of_range("The time cannot be represented.");
}

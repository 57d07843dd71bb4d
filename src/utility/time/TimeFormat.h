// The text forms of points in time. Date-times are Boost posix_time values, dates gregorian
// dates. FormatTimeIso is the form users see and the members table stores; FormatTimeDefault
// (Boost's ISO form, "20130405T080910") is the form of the job store and the broadcast schedule;
// ParseTime reads both back.
#pragma once

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <string>

// "" for not-a-date-time. A non-empty format goes through Boost's time facet ("%Y-%m-%d" ...);
// an empty one gives Boost's ISO form. The facet's errors pass through.
std::string FormatTime(const boost::posix_time::ptime& time, const std::string& format);
// "2013-04-05 08:09:10".
std::string FormatTimeIso(const boost::posix_time::ptime& time);
// The same into `text`, whose room is used again (a writer of many rows keeps one).
void FormatTimeIso(const boost::posix_time::ptime& time, std::string& text);
// "20130405T080910", with ".250000" when there are fractional seconds.
std::string FormatTimeDefault(const boost::posix_time::ptime& time);

// Reads "" (not-a-date-time), "+infinity", "-infinity", the ISO form (any text holding a capital
// "T") or the delimited form ("2013-04-05 08:09:10", optional fractions). Never throws: a text it
// cannot read, a date without a time of day among them, is not-a-date-time.
boost::posix_time::ptime ParseTime(const std::string& text);

// A non-empty format goes through Boost's date facet; an empty one gives "2013-Apr-05".
std::string FormatDate(const boost::gregorian::date& date, const std::string& format);
// "2013-04-05".
std::string FormatDateIso(const boost::gregorian::date& date);

#include "utility/time/TimeFormat.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <cstdio>
#include <exception>
#include <locale>
#include <sstream>

namespace pt = boost::posix_time;

std::string FormatTime(const pt::ptime& time, const std::string& format)
{
    if (time.is_not_a_date_time())
        return {};
    if (format.empty())
        return pt::to_iso_string(time);
    std::ostringstream stream;
    // The locale owns the facet and deletes it.
    stream.imbue(std::locale(stream.getloc(), new pt::time_facet(format.c_str())));
    stream << time;
    return stream.str();
}

// The members table writes this form for every member it stores; a stream with a time facet
// costs microseconds each time, so ordinary times are written directly, digit by digit, as the
// facet would.
void FormatTimeIso(const pt::ptime& time, std::string& text)
{
    if (time.is_special()) {
        text = FormatTime(time, "%Y-%m-%d %H:%M:%S");
        return;
    }
    boost::gregorian::date::ymd_type day = time.date().year_month_day();
    pt::time_duration clock = time.time_of_day();
    text.assign("0000-00-00 00:00:00");
    auto put = [&text](std::size_t at, int value, int digits) {
        for (std::size_t i = at + static_cast<std::size_t>(digits); i-- > at; value /= 10)
            text[i] = static_cast<char>('0' + value % 10);
    };
    put(0, static_cast<int>(day.year), 4); // 1400 to 9999
    put(5, static_cast<int>(day.month), 2);
    put(8, static_cast<int>(day.day), 2);
    put(11, static_cast<int>(clock.hours()), 2);
    put(14, static_cast<int>(clock.minutes()), 2);
    put(17, static_cast<int>(clock.seconds()), 2);
}

std::string FormatTimeIso(const pt::ptime& time)
{
    std::string text;
    FormatTimeIso(time, text);
    return text;
}

std::string FormatTimeDefault(const pt::ptime& time)
{
    return FormatTime(time, "");
}

pt::ptime ParseTime(const std::string& text)
{
    if (text.empty())
        return pt::ptime(pt::not_a_date_time);
    if (text == "+infinity")
        return pt::ptime(pt::pos_infin);
    if (text == "-infinity")
        return pt::ptime(pt::neg_infin);
    try {
        if (text.find('T') != std::string::npos)
            return pt::from_iso_string(text);
        return pt::time_from_string(text);
    } catch (const std::exception&) {
        // Unreadable or out of range: the documented answer is "not set", not an error.
        return pt::ptime(pt::not_a_date_time);
    }
}

std::string FormatDate(const boost::gregorian::date& date, const std::string& format)
{
    if (format.empty())
        return boost::gregorian::to_simple_string(date);
    std::ostringstream stream;
    stream.imbue(std::locale(stream.getloc(), new boost::gregorian::date_facet(format.c_str())));
    stream << date;
    return stream.str();
}

std::string FormatDateIso(const boost::gregorian::date& date)
{
    return FormatDate(date, "%Y-%m-%d");
}

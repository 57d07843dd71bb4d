/*
 * Checks how times and dates are written and how the stored forms are read back. The tests share
 * one fixed time and compare exact texts, then parse what the writers produced. A time that is not
 * set is written as empty text, and text that cannot be read gives a time that is not set, without
 * an exception.
 */
#include "utility/time/TimeFormat.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <string>

namespace {

namespace pt = boost::posix_time;
using boost::gregorian::date;

// Month, day, hour and minute are different single digits, so a missing zero or a swapped field
// shows up.
const pt::ptime kTime(date(2013, 4, 5), pt::time_duration(8, 9, 10));

TEST(TimeFormat, WritesTheStoredForms)
{
    EXPECT_EQ(FormatTimeIso(kTime), "2013-04-05 08:09:10");
    EXPECT_EQ(FormatTimeDefault(kTime), "20130405T080910");
    // The fraction is written only when there is one, and then with six digits.
    EXPECT_EQ(FormatTimeDefault(kTime + pt::milliseconds(250)), "20130405T080910.250000");
    EXPECT_EQ(FormatTime(kTime, "%d.%m.%Y %H:%M"), "05.04.2013 08:09");
    EXPECT_EQ(FormatTimeDefault(pt::ptime(pt::pos_infin)), "+infinity");
    EXPECT_EQ(FormatTimeDefault(pt::ptime(pt::neg_infin)), "-infinity");
}

TEST(TimeFormat, IsoFormIsWhatTheTimeFacetWrites)
{
    // The years 1400 and 9999 are the limits of Boost's dates. %S writes whole seconds, so
    // 10.999999 must come out as 10, not rounded to 11.
    for (const char* text : {"1400-01-01 00:00:00", "2013-04-05 08:09:10.999999",
                             "2024-02-29 23:59:59", "9999-12-31 12:00:01"}) {
        pt::ptime time = pt::time_from_string(text);
        EXPECT_EQ(FormatTimeIso(time), FormatTime(time, "%Y-%m-%d %H:%M:%S")) << text;
    }
    EXPECT_EQ(FormatTimeIso(pt::ptime(pt::pos_infin)),
              FormatTime(pt::ptime(pt::pos_infin), "%Y-%m-%d %H:%M:%S"));
}

TEST(TimeFormat, NotSetWritesNothingWhateverTheFormat)
{
    const pt::ptime notSet(pt::not_a_date_time);
    EXPECT_EQ(FormatTimeIso(notSet), "");
    EXPECT_EQ(FormatTimeDefault(notSet), "");
    EXPECT_EQ(FormatTime(notSet, "%Y"), "");
    EXPECT_TRUE(ParseTime("").is_not_a_date_time());
}

TEST(TimeFormat, ParseReadsBothStoredFormsBack)
{
    const pt::ptime fractional = kTime + pt::microseconds(250000);
    EXPECT_EQ(ParseTime(FormatTimeDefault(kTime)), kTime);
    EXPECT_EQ(ParseTime(FormatTimeDefault(fractional)), fractional);
    EXPECT_EQ(ParseTime(FormatTimeIso(kTime)), kTime);
    // The ISO writer leaves the fraction out, but the parser accepts one in that form.
    EXPECT_EQ(ParseTime("2013-04-05 08:09:10.250000"), fractional);
    EXPECT_TRUE(ParseTime("+infinity").is_pos_infinity());
    EXPECT_TRUE(ParseTime("-infinity").is_neg_infinity());
}

TEST(TimeFormat, ParseGivesNotSetForWhatItCannotRead)
{
    // Several texts are near misses: a date without a time, a valid time followed by junk, and
    // "infinity" without its sign.
    for (const char* text : {"garbage", "2013-13-45 10:00:00", "T", "2013-04-05T", "1", " ",
                             "2013-04-05 08:09:10 junk", "2013-04-05", "infinity"}) {
        pt::ptime parsed;
        ASSERT_NO_THROW(parsed = ParseTime(text)) << text;
        EXPECT_TRUE(parsed.is_not_a_date_time()) << text;
    }
}

TEST(TimeFormat, WritesDates)
{
    const date day(2013, 4, 5);
    EXPECT_EQ(FormatDateIso(day), "2013-04-05");
    // An empty format selects the form with the short month name.
    EXPECT_EQ(FormatDate(day, ""), "2013-Apr-05");
    EXPECT_EQ(FormatDate(day, "%d/%m/%y"), "05/04/13");
}

} // namespace

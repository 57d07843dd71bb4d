/*
 * Pins the table of time units, keyed by their length in minutes, and the two conversions between
 * a length and its name. The round trip walks the table itself, so a unit added there is checked
 * in both directions. Input outside the table must throw, with a text that tells which direction
 * failed.
 */
#include "utility/time/TimeUnits.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(TimeUnits, ListsTheSixUnitsInAscendingOrder)
{
    const std::map<int, std::string> expected{{1, "minute"},   {60, "hour"},     {1440, "day"},
                                              {10080, "week"}, {43200, "month"}, {525600, "year"}};
    EXPECT_EQ(GetTimeUnits(), expected);
}

TEST(TimeUnits, NamesAndMinutesConvertBothWays)
{
    for (const auto& [minutes, name] : GetTimeUnits()) {
        EXPECT_EQ(TimeUnitToString(minutes), name);
        EXPECT_EQ(TimeUnitFromString(name), minutes);
    }
    EXPECT_EQ(TimeUnitFromString("Month"), 43200);
    EXPECT_EQ(TimeUnitFromString("MONTH"), 43200);
}

TEST(TimeUnits, UnknownUnitsThrowTheirTexts)
{
    // Case is ignored, but blanks are not trimmed and plurals are no aliases.
    for (const char* name : {" month", "months", "", "month "}) {
        try {
            TimeUnitFromString(name);
            ADD_FAILURE() << "accepted '" << name << "'";
        } catch (const TimeFormattingError& error) {
            EXPECT_STREQ(error.what(), "Unsupported time unit string");
        }
    }
    // 120 is two whole hours and still refused: the exact lengths have names, not their multiples.
    for (int minutes : {0, 120, 30, -1}) {
        try {
            TimeUnitToString(minutes);
            ADD_FAILURE() << "accepted " << minutes;
        } catch (const TimeFormattingError& error) {
            EXPECT_STREQ(error.what(), "Unsupported time unit");
        }
    }
}

} // namespace

// The single-instance lock seen from a second process, session-unique names, the version text
// and the date-time conversion.
#include "engine/PtimeToCTime.h"
#include "engine/SingleInstance.h"
#include "engine/VersionText.h"

#include "support/ForkedHolder.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

namespace pt = boost::posix_time;

const std::string kInstanceName = "Quellan.Pursuivo.4.InstancePresent";

TEST(SingleInstance, ASecondProcessSeesTheFirstOneAndTheLockEndsWithIt)
{
    // The child keeps its lock until it ends without cleaning up, as a killed program does.
    HoldingChild first([] {
        // The child reports which instance it found itself to be.
        return std::string(CreateSingleInstanceMutex(kInstanceName, 0) ? "second" : "first");
    });
    // Without a child that really holds the lock, the checks below would prove nothing.
    ASSERT_TRUE(first.Holds());

    EXPECT_TRUE(CreateSingleInstanceMutex(kInstanceName, 0)) << "another instance runs";

    first.Release();
    EXPECT_FALSE(CreateSingleInstanceMutex(kInstanceName, 0)) << "this one is first now";
    // Asking again in the process that already holds the lock does not count as meeting another
    // instance.
    EXPECT_FALSE(CreateSingleInstanceMutex(kInstanceName, 0)) << "and stays so";
}

TEST(SessionUniqueName, AppendsThePartsAsked)
{
    EXPECT_EQ(GetSessionUniqueName(kInstanceName, 0), kInstanceName);
    // Names are cut to 259 characters.
    EXPECT_EQ(GetSessionUniqueName(std::string(300, 'n'), 0), std::string(259, 'n'));

    unsetenv("USERDOMAIN");
    std::string user = GetSessionUniqueName("base", kSessionNameUser);
    // "base--" is six characters long, so a longer result means that a user name follows.
    EXPECT_TRUE(user.starts_with("base--") && user.size() > 6) << "no domain: two hyphens";
    setenv("USERDOMAIN", "HOME", 1);
    // substr(5) drops "base-" and keeps the hyphen with the user name, so the domain is expected
    // between the two hyphens.
    EXPECT_EQ(GetSessionUniqueName("base", kSessionNameUser), "base-HOME" + user.substr(5));
    unsetenv("USERDOMAIN");
    // Only one character is left below the limit of 259, and the part needs at least three, so it
    // is dropped whole and not cut.
    EXPECT_EQ(GetSessionUniqueName(std::string(258, 'n'), kSessionNameUser), std::string(258, 'n'))
        << "a part that does not fit is left out";

    setenv("DISPLAY", ":7", 1);
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(GetSessionUniqueName("base", kSessionNameDesktop), "base-:7");
    std::string logon = GetSessionUniqueName("base", kSessionNameLogonId);
    // Either the name comes back unchanged, or it gains a hyphen and 16 lower-case hex digits: 4 +
    // 1 + 16 = 21.
    EXPECT_TRUE(logon == "base" ||
                (logon.size() == 21 && logon[4] == '-' &&
                 logon.find_first_not_of("0123456789abcdef", 5) == std::string::npos))
        << logon;
}

TEST(VersionText, BuildNumberAndProductText)
{
    struct Case {
        const char* revision;
        const char* build;
    };
    // The number after a colon counts, so "1200:1234" gives 1234 and "12ab:" gives none. Leading
    // zeros and trailing letters are dropped.
    const Case cases[] = {
        {"2324", "2324"}, {"1200:1234", "1234"},        {"abc", "no_build_number"},
        {"0042", "42"},   {"12ab:", "no_build_number"}, {"77M", "77"}};
    for (const Case& each : cases)
        EXPECT_EQ(BuildNumberFromRevision(each.revision), each.build) << each.revision;
    EXPECT_EQ(GetBuildNumber(), "2324");
    EXPECT_EQ(FormatVersionText(), "Pursuivo 4.5.2324 Varden");
}

// tm counts years from 1900 and months from 0, so April 2013 becomes 113 and 3. The -1 lets mktime
// work out whether daylight saving applies.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

TEST(PtimeToCTime, ReadsTheDateTimeAsLocalTimeWithAFallback)
{
    // The fraction is cut off, not rounded: 10.75 seconds become 10.
    EXPECT_EQ(PtimeToCTime(pt::time_from_string("2013-04-05 08:09:10.75")),
              LocalTime(2013, 4, 5, 8, 9, 10));
    EXPECT_EQ(PtimeToCTime(pt::time_from_string("2100-06-15 23:59:59")),
              LocalTime(2100, 6, 15, 23, 59, 59))
        << "past 2038";
    // Values that are no real date give local midnight on 1 January 1977.
    for (pt::ptime special : {pt::ptime(pt::not_a_date_time), pt::ptime(pt::pos_infin)})
        EXPECT_EQ(PtimeToCTime(special), LocalTime(1977, 1, 1, 0, 0, 0));
}

} // namespace

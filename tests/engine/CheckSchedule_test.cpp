// The check schedule as the settings give it and the decision built on it, one table: periods,
// listed times with their parse rules, a bad item invalidating the whole list, and the
// comparison with the last finished cycle.
#include "engine/CheckSchedule.h"

#include "ZoneScope.h"
#include "engine/ProcessingLog.h"
#include "engine/RunFlags.h"

#include "support/FixedClock.h"
#include "utility/log/LogFile.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "support/CaseName.h"
#include "support/TestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

namespace pt = boost::posix_time;

// A fixed day, so that the results don't depend on when the tests run. "Yesterday" in the table is
// the day before it.
const pt::ptime kToday(boost::gregorian::date(2024, 3, 14));

// Minutes of the day from midnight in steps of the period, the form ReadDaySchedule returns: a
// period of 5 gives 0, 5, up to 1435, and 60 gives 24 entries. The period must be above 0, or the
// loop would not end.
std::vector<int> Every(int period)
{
    std::vector<int> minutes;
    for (int minute = 0; minute < 1440; minute += period)
        minutes.push_back(minute);
    return minutes;
}

pt::ptime At(const std::string& hhmm, int dayOffset = 0)
{
    return kToday + boost::gregorian::days(dayOffset) + pt::duration_from_string(hhmm + ":00");
}

// Reads the time as local time in the zone currently set, so a ZoneScope must be in force for a
// predictable result. The -1 leaves it to mktime to find out whether daylight saving applies.
std::time_t EpochOf(const pt::ptime& local)
{
    std::tm time = pt::to_tm(local);
    time.tm_isdst = -1;
    return std::mktime(&time);
}

enum class Last { Never, Today, Yesterday };

// A row holds the settings, the day schedule they must give, and a moment at which the decision is
// checked. With "08:00;12:30" and a last cycle at 08:05, the check is not due at 12:29, since
// 08:00 has been served, but it is at 12:30.
struct ScheduleCase {
    const char* name;
    int usePeriod;
    int period;
    const char* schedule;
    // In minutes after midnight, sorted and without duplicates: "08:00;12:30;24:15" gives 15, 480
    // and 750, because 24:15 wraps round to 00:15.
    std::vector<int> expected; // the day's schedule
    // A single bad item spoils the list: "10:60;08:00" does not keep 08:00 but falls back to every
    // 5 minutes with a warning. A trailing semicolon is allowed, an empty item between two others
    // is not.
    bool warns;
    const char* now;
    Last last;
    // Not read when the last cycle is Never, so those rows leave it empty.
    const char* lastTime;
    bool due;
};

// clang-format off
// name, UsePeriod, Period, Schedule | day schedule, warning | now, last cycle, its time | due
const std::vector<ScheduleCase> kCases = {
    {"period 0", 1, 0, "",
     Every(5), false, "09:03", Last::Today, "09:00", false},
    {"negative period", 1, -3, "",
     Every(5), false, "09:05", Last::Today, "09:00", true},
    {"period 60", 1, 60, "08:00",
     Every(60), false, "10:59", Last::Today, "10:00", false},
    {"listed times, 24:15 is 00:15", 0, 5, "08:00;12:30;24:15",
     {15, 480, 750}, false, "12:29", Last::Today, "08:05", false},
    {"listed time reached", 0, 5, "08:00;12:30;24:15",
     {15, 480, 750}, false, "12:30", Last::Today, "08:05", true},
    {"hours alone", 0, 5, "8",
     {480}, false, "08:00", Last::Yesterday, "08:00", true},
    {"24:00 is midnight", 0, 5, "24:00",
     {0}, false, "00:00", Last::Yesterday, "23:00", true},
    {"trailing semicolon", 0, 5, "08:00;",
     {480}, false, "09:00", Last::Today, "08:01", false},
    {"duplicates count once", 0, 5, "17:00;08:00;08:00",
     {480, 1020}, false, "09:00", Last::Today, "08:05", false},
    {"hour 25", 0, 5, "08:00;25:00",
     Every(5), true, "09:00", Last::Today, "08:59", true},
    {"minute 60", 0, 5, "10:60;08:00",
     Every(5), true, "09:00", Last::Today, "09:00", false},
    {"no hours", 0, 5, ":30",
     Every(5), true, "09:00", Last::Never, "", true},
    {"empty item", 0, 5, "08:00;;12:00",
     Every(5), true, "09:00", Last::Never, "", true},
    {"negative hours", 0, 5, "-1:00",
     Every(5), true, "09:00", Last::Never, "", true},
    {"empty schedule", 0, 5, "",
     Every(5), true, "09:00", Last::Never, "", true},
    {"after a later cycle", 0, 5, "08:00;17:00",
     {480, 1020}, false, "09:00", Last::Today, "08:05", false},
    {"second time comes", 0, 5, "08:00;17:00",
     {480, 1020}, false, "17:00", Last::Today, "08:05", true},
    {"before the first time, last yesterday", 0, 5, "08:00;17:00",
     {480, 1020}, false, "07:00", Last::Yesterday, "17:05", true},
    {"before the first time, last today", 0, 5, "08:00;17:00",
     {480, 1020}, false, "07:00", Last::Today, "00:10", false},
    {"never ran", 0, 5, "08:00",
     {480}, false, "07:00", Last::Never, "", true},
    {"never ran, last time 00:01", 0, 5, "00:01",
     {1}, false, "00:00", Last::Never, "", false},
};
// clang-format on

class CheckSchedule : public testing::TestWithParam<ScheduleCase> {
protected:
    // Keeps local time equal to UTC for the life of the test, so that the stored time of the last
    // cycle and the fixed clock agree on any machine.
    ZoneScope zone_{"UTC0"};
};

TEST_P(CheckSchedule, DaySchedule_and_decision)
{
    const ScheduleCase& row = GetParam();
    SetSettingInt(row.usePeriod, Settings::Service::UsePeriod);
    SetSettingInt(row.period, Settings::Service::Period);
    SetSettingString(row.schedule, Settings::Service::Schedule);
    // Zero is stored as it is when there was no cycle yet.
    std::time_t last = 0;
    if (row.last != Last::Never)
        last = EpochOf(At(row.lastTime, row.last == Last::Yesterday ? -1 : 0));
    SetSettingInt(static_cast<std::int32_t>(last), Settings::Service::LastCompleted);
    // Empties the log, which the cases share; otherwise a warning from an earlier row would be
    // found again below.
    TrimLogFile(0);

    EXPECT_EQ(ReadDaySchedule(), row.expected);
    // The clock has to be fixed before IsCheckDue asks for the time. The log is searched after
    // both calls, so a warning from either counts.
    testsupport::FixedClock clock(At(row.now));
    EXPECT_EQ(IsCheckDue(), row.due);
    bool warned = testsupport::ReadFileBytes(GetLogFilePath())
                      .find("The schedule settings are invalid. Defaulting to checking every 5 "
                            "minutes.") != std::string::npos;
    EXPECT_EQ(warned, row.warns);
    // A period below a minute is no period: the settings store reads the default and says so.
    const std::string periodRead = "\"Period\" of \"Service\" in Zoba.cfg holds \"" +
                                   std::to_string(row.period) + "\"";
    EXPECT_EQ(testsupport::ReadFileBytes(GetLogFilePath()).find(periodRead) != std::string::npos,
              row.usePeriod != 0 && row.period < 1);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckSchedule, testing::ValuesIn(kCases), testsupport::CaseName());

TEST(ScheduleParser, ReadsItemByItemAndStopsAtTheEnd)
{
    std::size_t position = 0;
    int minutes = 0;
    ASSERT_TRUE(ParseNextScheduleTime("08:00;x;", position, minutes));
    EXPECT_EQ(minutes, 480);
    // The position moves past the separator, so the next call starts at the "x". After the second
    // item it is 8, the length of the text, and the third call reports the end.
    EXPECT_EQ(position, 6u);
    ASSERT_TRUE(ParseNextScheduleTime("08:00;x;", position, minutes));
    EXPECT_EQ(minutes, 0) << "atoi reads no digits as 0 hours";
    EXPECT_EQ(position, 8u);
    EXPECT_FALSE(ParseNextScheduleTime("08:00;x;", position, minutes));
}

// A finished cycle postpones the next check of a periodic schedule; a run-now request (0) makes
// it due at once.
TEST(ProcessingLog, FinishingStoresTheTimeAndConsumesTheRequests)
{
    ZoneScope zone("UTC0");
    SetSettingInt(1, Settings::Service::UsePeriod);
    SetSettingInt(5, Settings::Service::Period);
    // 10:02 lies between two marks of the 5-minute schedule. Once the cycle has finished at that
    // time the 10:00 mark is served, and no check is due before 10:05.
    testsupport::FixedClock clock(At("10:02"));
    // A pending request to send once, which LogProcessingFinished must clear; otherwise it would
    // be carried into the next cycle.
    SetSettingInt(1, Settings::Service::SendOnce);

    LogProcessingStarted();
    EXPECT_EQ(GetSettingInt(Settings::Service::Status), 1);
    LogProcessingFinished();
    EXPECT_EQ(GetSettingInt(Settings::Service::LastCompleted), EpochOf(At("10:02")));
    EXPECT_EQ(GetSettingInt(Settings::Service::Status), 0);
    EXPECT_EQ(IsSendOnceRequested(), 0);
    EXPECT_FALSE(IsCheckDue());

    SetSettingInt(0, Settings::Service::LastCompleted);
    EXPECT_TRUE(IsCheckDue());

    std::string log = testsupport::ReadFileBytes(GetLogFilePath());
    EXPECT_NE(log.find("[INFO]        Processing started (Pursuivo 4.5.2324 Varden)."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Processing finished."), std::string::npos);
}

TEST(RunFlags, AbortedWhilePausedOrStopping)
{
    // Pausing and stopping are separate flags, and either one makes IsAborted true. Resume clears
    // the pause before the stop is requested, so the second check depends on the stop alone.
    EXPECT_FALSE(IsAborted());
    Pause();
    EXPECT_TRUE(IsAborted());
    Resume();
    RequestStop();
    EXPECT_TRUE(IsAborted());
    // Also returns the flag to its initial state, as it would otherwise stay set for later tests
    // in this process.
    SetStopRequested(false);
    EXPECT_FALSE(IsAborted());
}

} // namespace

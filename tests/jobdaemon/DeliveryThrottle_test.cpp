/*
 * Checks how a delivery throttle limits the messages handed over for a key within sliding time
 * windows. Rules, deliveries and departures go into a scratch SQLite file through the mapper, and
 * GetAllowedCount subtracts what a window holds, and what is queued, from each rule's maximum.
 * Time comes from a manual clock, so a test can place a row a second inside or outside a window.
 * Rules have to be set before deliveries are recorded through the throttle, because it stores
 * nothing for a key without rules.
 */
#include "jobdaemon/DeliveryThrottle.h"

#include "jobdaemon/JobMapperSchema.h"
#include "jobdaemon/SqliteDeliveryThrottleMapper.h"
#include "sqlite3x/SqliteDatabase.h"
#include "utility/time/TimeFormat.h"

#include "support/ManualClock.h"
#include "support/TestSupport.h"

#include <boost/date_time/posix_time/time_parsers.hpp>
#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

using boost::posix_time::minutes;
using boost::posix_time::ptime;
using boost::posix_time::seconds;
using JobDaemon::DeliveryThrottle;
using JobDaemon::SqliteDeliveryThrottleMapper;
using JobDaemon::ThrottleRule;

// A fixed moment lets expected times be written as plain text, such as 20120919T123000 for ninety
// minutes earlier.
const ptime Start = boost::posix_time::time_from_string("2012-09-19 14:00:00");

// The table-driven tests pass the same name for each case, so they rely on getting a folder
// without the previous case's database; otherwise the deliveries of several cases would add up.
std::filesystem::path JobsPath(const std::string& name)
{
    return testsupport::MakeScratchFolder(name) / "jobs.db3";
}

// A throttle over a real jobs database with the clock in the test's hand.
struct ThrottleFixture {
    // Members are built in the order they are declared: the clock is set before the database
    // opens, and the mapper exists before the throttle that is given it.
    explicit ThrottleFixture(const std::string& name)
        : clock(Start), mapper(JobsPath(name)), throttle(mapper)
    {
    }

    // `count` deliveries recorded `ago` before the current time.
    void Delivered(const std::string& key, int count, boost::posix_time::time_duration ago)
    {
        // The mapper stamps a row with the current time, so the clock goes back, the row is
        // written and the clock returns. With 30 minutes the row is dated 13:30 and the clock
        // reads 14:00 again.
        clock.Advance(-ago);
        // Writes through the mapper and not the throttle, which would drop deliveries of a key
        // without rules; the "no rule" case needs its 50 to be stored.
        mapper.RecordDeliveries(key, count);
        clock.Advance(ago);
    }

    ManualClock clock;
    SqliteDeliveryThrottleMapper mapper;
    DeliveryThrottle throttle;
};

TEST(DeliveryThrottle, AllowedCountIsTheSmallestRemainderOfTheRules)
{
    struct Delivery {
        int count;
        boost::posix_time::time_duration ago;
    };
    struct Case {
        const char* name;
        std::vector<ThrottleRule> rules;
        std::vector<Delivery> deliveries;
        int wanted;
        int queued;
        int expected;
    };
    // Each rule leaves its maximum minus delivered minus queued, and the smallest remainder wins,
    // capped by the wanted count and never below 0. First case: 10 - 7 - 2 = 1. Daily case: the
    // hour leaves 10 - 3 = 7, the day 100 - (3 + 92) = 5, so 5. In the last case the negative
    // delivered and queued counts are taken as 0, which leaves 10 and not 50.
    const Case cases[] = {
        {"7 delivered and 2 queued of 10 per hour", {{10, 60}}, {{7, minutes(30)}}, 5, 2, 1},
        {"no rule", {}, {{50, minutes(1)}}, 5, 3, 5},
        {"the daily rule is smaller",
         {{10, 60}, {100, 1440}},
         {{3, minutes(10)}, {92, minutes(600)}},
         20,
         0,
         5},
        {"the hourly rule is smaller",
         {{10, 60}, {100, 1440}},
         {{8, minutes(10)}, {50, minutes(600)}},
         20,
         0,
         2},
        {"limit already exceeded", {{10, 60}}, {{15, minutes(5)}}, 5, 0, 0},
        {"more queued than the limit", {{10, 60}}, {}, 5, 30, 0},
        {"delivery exactly at the window's start counts", {{10, 60}}, {{10, minutes(60)}}, 5, 0, 0},
        {"a second older is outside", {{10, 60}}, {{10, minutes(60) + seconds(1)}}, 5, 0, 5},
        {"wanted below the limit", {{10, 60}}, {{2, minutes(1)}}, 3, 0, 3},
        {"nothing wanted", {{10, 60}}, {}, 0, 0, 0},
        {"a rule allowing nothing", {{0, 60}}, {}, 5, 0, 0},
        {"negative counts give no room", {{10, 60}}, {{-20, minutes(1)}}, 50, -20, 10},
    };
    for (const Case& c : cases) {
        ThrottleFixture fixture("allowed");
        fixture.throttle.SetRules("acc", c.rules);
        for (const Delivery& delivery : c.deliveries)
            fixture.Delivered("acc", delivery.count, delivery.ago);
        EXPECT_EQ(fixture.throttle.GetAllowedCount("acc", c.wanted, c.queued), c.expected)
            << c.name;
    }
}

// A message counts from its hand-over and from its departure, whichever leaves the window later:
// one handed over before a stop and sent after the restart still fills the window the server
// sees it in.
TEST(DeliveryThrottle, AMessageThatLeavesLateCountsFromItsDeparture)
{
    struct Case {
        const char* name;
        int delivered;                                        // handed over `deliveredAgo` ago
        boost::posix_time::time_duration deliveredAgo;
        std::vector<boost::posix_time::time_duration> departedAgo; // one departure each
        int expected; // of 10 wanted under 4 per hour, nothing queued
    };
    // The room is 4 minus the larger of the hand-overs and the departures inside the window. Sent
    // late: max(0, 1) = 1 leaves 3. Larger count: max(2, 3) = 3 leaves 1, where the sum of 5 would
    // leave 0.
    const Case cases[] = {
        {"handed over and sent long ago", 4, minutes(70), {minutes(70), minutes(70)}, 4},
        {"sent late, within the window", 4, minutes(70), {minutes(30)}, 3},
        {"sent at the window's start", 4, minutes(70), {minutes(60)}, 3},
        {"sent a second before it", 4, minutes(70), {minutes(60) + seconds(1)}, 4},
        {"the larger count holds, not the sum", 2, minutes(10), {minutes(9), minutes(9), minutes(8)}, 1},
        {"hand-overs not yet sent", 4, minutes(10), {minutes(9)}, 0},
    };
    for (const Case& c : cases) {
        ThrottleFixture fixture("departures");
        fixture.throttle.SetRules("acc", {{4, 60}});
        fixture.Delivered("acc", c.delivered, c.deliveredAgo);
        std::vector<ptime> departures;
        for (const auto& ago : c.departedAgo)
            departures.push_back(Start - ago);
        // Departures carry their own times, unlike deliveries, so the clock stays at Start here.
        fixture.throttle.RecordDepartures("acc", departures);
        EXPECT_EQ(fixture.throttle.GetAllowedCount("acc", 10, 0), c.expected) << c.name;
    }

    ThrottleFixture fixture("departures-kept");
    fixture.throttle.RecordDepartures("free", {Start}); // no rule: nothing to count against
    EXPECT_EQ(fixture.mapper.GetDepartedCount("free", 60), 0);
    fixture.throttle.SetRules("acc", {{4, 60}});
    // One departure lies a minute outside the 60-minute window and one a minute inside, so the
    // purge has one row to drop and one to keep.
    fixture.throttle.RecordDepartures("acc", {Start - minutes(61), Start - minutes(59)});
    fixture.throttle.PurgeDeliveries("acc");
    // Asking with INT_MAX minutes takes the window out of the question: a count of 1 means the
    // older row is really gone, not just out of sight.
    EXPECT_EQ(fixture.mapper.GetDepartedCount("acc", INT_MAX), 1);
}

// Ticks at random moments hand over whatever the throttle allows; no window of any rule ever
// holds more deliveries than the rule's maximum.
TEST(DeliveryThrottle, NeverLetsMoreThroughThanAnyRuleAllows)
{
    ThrottleFixture fixture("never-more");
    // Both rules matter: 10 per hour would let 40 through in four hours, so the second rule has to
    // hold that back to 25.
    const std::vector<ThrottleRule> rules = {{10, 60}, {25, 240}};
    fixture.throttle.SetRules("acc", rules);
    // The fixed seed gives the same ticks on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::pair<ptime, int>> handedOver;
    ptime now = Start;
    for (int tick = 0; tick < 400; ++tick) {
        // Steps of 0 to 899 seconds, so two ticks may fall on the same moment and their deliveries
        // must still add up.
        now += seconds(static_cast<long>(random() % 900));
        fixture.clock.Set(now);
        int allowed = fixture.throttle.GetAllowedCount("acc", static_cast<int>(random() % 8), 0);
        fixture.throttle.RecordDeliveries("acc", allowed);
        if (allowed > 0)
            handedOver.emplace_back(now, allowed);
        // Purging in the middle of the run would show up as too many deliveries if it dropped rows
        // that a window still needs.
        if (tick % 50 == 0)
            fixture.throttle.PurgeDeliveries("acc");
    }
    // With hardly any hand-overs the loops below would pass without testing anything.
    ASSERT_GT(handedOver.size(), 20u);
    for (const ThrottleRule& rule : rules) {
        // Checking the windows that end at a hand-over is enough, since the number in a sliding
        // window grows only when a new one enters. The sums come from the test's own list, not
        // from the database under test.
        for (const auto& [end, ignored] : handedOver) {
            // The window that ends with this delivery, its start included.
            int inWindow = 0;
            for (const auto& [time, count] : handedOver)
                if (time <= end && time >= end - minutes(rule.GetTimeUnitMinutes()))
                    inWindow += count;
            ASSERT_LE(inWindow, rule.GetMaxDeliveryCount())
                << "window of " << rule.GetTimeUnitMinutes() << " minutes ending "
                << FormatTimeDefault(end);
        }
    }
}

// Counts rows, not messages: a hand-over of 4 messages is one row. It opens the file by itself,
// which is why the caller keeps the path.
int DeliveryRows(const std::filesystem::path& path, const std::string& key)
{
    SqliteDatabase database(path);
    return database.ExecuteIntWithArgs("SELECT COUNT(*) FROM deliveries WHERE key = ?;", key);
}

TEST(DeliveryThrottle, RecordsOnlyRealDeliveriesOfThrottledKeys)
{
    auto path = JobsPath("record");
    ManualClock clock(Start);
    SqliteDeliveryThrottleMapper mapper(path);
    DeliveryThrottle throttle(mapper);
    throttle.SetRules("acc", {{10, 60}});

    // A hand-over of nothing must leave no row, since the scheduler loop above records its allowed
    // count even when that is 0.
    throttle.RecordDeliveries("acc", 0);
    throttle.RecordDeliveries("free", 5); // no rule: nothing to count against
    EXPECT_EQ(DeliveryRows(path, "acc"), 0);
    EXPECT_EQ(DeliveryRows(path, "free"), 0);
    throttle.RecordDeliveries("acc", 4);
    EXPECT_EQ(DeliveryRows(path, "acc"), 1);
    EXPECT_EQ(mapper.GetDeliveredCount("acc", 60), 4);

    // Keys compare exactly.
    EXPECT_EQ(throttle.GetAllowedCount("ACC", 20, 0), 20);
    // The 4 recorded above leave 10 - 4 = 6.
    EXPECT_EQ(throttle.GetAllowedCount("acc", 20, 0), 6);

    // Replacing the rules by none unthrottles the key.
    throttle.SetRules("acc", {});
    EXPECT_TRUE(throttle.GetRules("acc").empty());
    // The row of 4 deliveries no longer matters, because there is no rule to count it against.
    EXPECT_EQ(throttle.GetAllowedCount("acc", 20, 0), 20);
}

TEST(DeliveryThrottle, PurgeKeepsWhatTheLongestWindowStillSees)
{
    ThrottleFixture fixture("purge");
    // The longest window stands in the middle, so taking the first or the last rule would give the
    // wrong limit for the purge.
    fixture.throttle.SetRules("acc", {{10, 60}, {100, 1440}, {50, 180}});
    EXPECT_EQ(fixture.throttle.GetLongestTimeUnit("acc"), 1440);
    EXPECT_EQ(fixture.throttle.GetLongestTimeUnit("none"), 0);
    fixture.Delivered("acc", 1, minutes(1440));              // at the edge: kept
    fixture.Delivered("acc", 2, minutes(1440) + seconds(1)); // outside: purged
    fixture.Delivered("other", 3, minutes(5));
    fixture.throttle.PurgeDeliveries("acc");
    EXPECT_EQ(fixture.mapper.GetDeliveredCount("acc", INT_MAX), 1);
    // Purging one key must leave the rows of another alone.
    EXPECT_EQ(fixture.mapper.GetDeliveredCount("other", 60), 3);

    // Without rules the longest window is 0: every row dated before now goes.
    fixture.Delivered("other", 4, seconds(0));
    // The limit is now the current moment itself. The 3 from five minutes ago go, while the 4
    // stamped exactly now lie on the edge and stay.
    fixture.throttle.PurgeDeliveries("other");
    EXPECT_EQ(fixture.mapper.GetDeliveredCount("other", INT_MAX), 4);
}

TEST(DeliveryThrottle, TablesLiveBesideTheJobTablesOfTheSameFile)
{
    auto path = JobsPath("beside");
    {
        // The job tables are created first, and the block closes this database object before the
        // mapper opens the same path.
        SqliteDatabase database(path);
        JobDaemon::JobMapperSchema schema(database.GetConnection());
        schema.Upgrade(-1);
    }
    ManualClock clock(Start);
    SqliteDeliveryThrottleMapper mapper(path);
    mapper.SetRules("acc", {{10, 60}, {5, 1}});
    mapper.Open(path); // opening again keeps what is there
    EXPECT_EQ(mapper.GetRules("acc"), (std::vector<ThrottleRule>{{10, 60}, {5, 1}}));
    // The digits run from year to second at a fixed width, so comparing two such texts also
    // compares their times.
    EXPECT_EQ(SqliteDeliveryThrottleMapper::FormatTimeNow(), "20120919T140000");
    EXPECT_EQ(SqliteDeliveryThrottleMapper::FormatTimeMinutesAgo(90), "20120919T123000");

    SqliteDatabase database(path);
    JobDaemon::JobMapperSchema schema(database.GetConnection());
    // Adding the throttle's tables must not change what the job schema sees as its version, or a
    // current file would no longer count as current.
    EXPECT_TRUE(schema.IsCurrent()) << "the throttle's tables are not versioned with the jobs";
}

} // namespace

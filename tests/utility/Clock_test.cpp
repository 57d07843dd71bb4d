/*
 * Checks that the shared clock gives local time in whole seconds by default and that a test can
 * swap in a function of its own and hand the old one back.
 */
#include "utility/time/Clock.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

namespace pt = boost::posix_time;

TEST(Clock, DefaultsToWholeSecondsOfLocalTime)
{
    // Reading the system time on both sides brackets the result without assuming how long the call
    // takes.
    pt::ptime before = pt::second_clock::local_time();
    pt::ptime now = Clock::Instance().Now();
    pt::ptime after = pt::second_clock::local_time();
    EXPECT_EQ(now.time_of_day().fractional_seconds(), 0);
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(Clock, AnInjectedFunctionReplacesItAndGivesTheOldOneBack)
{
    const pt::ptime fixed(boost::gregorian::date(2020, 2, 29), pt::hours(23));
    Clock::Function previous = Clock::Instance().SetFunction([&] { return fixed; });
    EXPECT_EQ(Clock::Instance().Now(), fixed);
    EXPECT_THROW(Clock::Instance().SetFunction({}), std::invalid_argument);
    EXPECT_EQ(Clock::Instance().Now(), fixed);
    // The injected function refers to a local of this test, so it must be taken out before the
    // test returns.
    Clock::Instance().SetFunction(previous);
    EXPECT_NE(Clock::Instance().Now(), fixed);
}

} // namespace

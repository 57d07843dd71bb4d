/*
 * Calls the signal hub directly, with lambdas as its handlers, to pin down how a yes/no signal
 * combines their answers and what becomes of a connection once the hub is gone.
 */
#include "jobdaemon/Signals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using JobDaemon::Signals;

TEST(Signals, AskingSignalsAgreeWithoutHandlersAndStopAtTheFirstRefusal)
{
    Signals signals;
    EXPECT_TRUE(signals.CanProcessAccount("acct"));

    std::vector<std::string> called;
    signals.CanProcessAccount.connect([&](const std::string& id) {
        called.push_back("first " + id);
        return true;
    });
    EXPECT_TRUE(signals.CanProcessAccount("acct"));
    signals.CanProcessAccount.connect([&](const std::string&) {
        called.push_back("refuses");
        return false;
    });
    // Answers true, so a combiner that kept only the last answer would turn the refusal into a
    // yes.
    signals.CanProcessAccount.connect([&](const std::string&) {
        called.push_back("after the refusal");
        return true;
    });
    // Drops the "first acct" logged by the one-handler call above, which would otherwise appear
    // twice.
    called.clear();
    EXPECT_FALSE(signals.CanProcessAccount("acct"));
    EXPECT_EQ(called, (std::vector<std::string>{"first acct", "refuses"}));
}

TEST(Signals, UnheardSignalsFireAndTheHubDisconnectsItsHandlersWhenItEnds)
{
    // Outlives the hub's block so it can be queried afterwards; holding it does not keep the
    // signal alive.
    boost::signals2::connection connection;
    {
        Signals signals;
        signals.JobsImported();
        signals.JobProgressed(7);
        int deleted = 0;
        // Summing ids checks value and call count together: a second call would give 6.
        connection = signals.JobDeleted.connect([&](std::int64_t id) { deleted += int(id); });
        signals.JobDeleted(3);
        EXPECT_EQ(deleted, 3);
        EXPECT_TRUE(connection.connected());
    }
    EXPECT_FALSE(connection.connected());
}

} // namespace

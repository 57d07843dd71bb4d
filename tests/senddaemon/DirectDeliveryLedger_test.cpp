/*
 * Tests a memory of delivery outcomes, kept per message key and recipient, that is limited both in
 * time and in number of messages. The test moves its own clock forward, so expiry needs no
 * waiting.
 */
#include "senddaemon/DirectDeliveryLedger.h"

#include <gtest/gtest.h>

namespace {

using SendDaemon::DirectDeliveryLedger;
using Outcome = DirectDeliveryLedger::Outcome;

TEST(DirectDeliveryLedger, KeepsOutcomesPerMessageForItsTimeAndDropsTheOldestBeyondItsBound)
{
    auto now = std::chrono::steady_clock::time_point();
    // Entries live 100 seconds and at most 2 messages are held. The clock is captured by
    // reference, so advancing "now" ages them.
    DirectDeliveryLedger ledger(std::chrono::seconds(100), 2, [&] { return now; });

    ledger.Record("one", "Ann@Example.test", Outcome::Accepted);
    ledger.Record("one", "bob@example.test", Outcome::RefusedForGood);
    ledger.Record("", "cy@example.test", Outcome::Accepted); // no key: nothing to remember
    EXPECT_EQ(ledger.Find("one"), (DirectDeliveryLedger::Settled{{"ann@example.test", Outcome::Accepted},
                                                                 {"bob@example.test", Outcome::RefusedForGood}}));
    EXPECT_TRUE(ledger.Find("").empty());

    now += std::chrono::seconds(10);
    ledger.Record("two", "ann@example.test", Outcome::Accepted);
    now += std::chrono::seconds(10);
    ledger.Record("three", "ann@example.test", Outcome::Accepted); // the bound: "one" goes
    // "one" is 20 seconds old here, well within its time, so only the bound can have removed it.
    EXPECT_TRUE(ledger.Find("one").empty());
    EXPECT_EQ(ledger.Find("two").size(), 1u);

    ledger.Forget("three");
    EXPECT_TRUE(ledger.Find("three").empty());
    now += std::chrono::seconds(95); // "two" is 105 seconds old
    EXPECT_TRUE(ledger.Find("two").empty());
}

} // namespace

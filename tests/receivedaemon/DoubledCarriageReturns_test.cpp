// The repair of lines ending in CR CR LF: the whole text is repaired where one occurs, and a
// text without one keeps every byte.
#include "receivedaemon/DoubledCarriageReturns.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ReceiveDaemon::Implementation::RepairDoubledCarriageReturns;

TEST(DoubledCarriageReturns, RepairsTheWholeTextOnlyWhereOneOccurs)
{
    const struct {
        std::string text;
        std::string repaired;
    } cases[] = {
        {"a\r\r\nb\r\n", "a\r\n\r\nb\r\n"},
        {"a\r\r\nbare\nlone\rend", "a\r\n\r\nbare\r\nlone\rend"},
        {"a\r\r\r\n", "a\r\r\n\r\n"},
        {"no\nrepair\r\nneeded\r", "no\nrepair\r\nneeded\r"},
        {"", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(RepairDoubledCarriageReturns(test.text), test.repaired) << test.text;
}

} // namespace

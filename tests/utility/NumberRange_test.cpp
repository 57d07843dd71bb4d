// A box's number is read as typed or not at all: never cut to the range, wrapped past 2^31 or
// taken from its first digits.
#include "utility/text/NumberRange.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberRange, ReadsOnlyAWholeNumberWithinTheRange)
{
    const NumberRange range{-5, 65535};
    const struct {
        const char* text;
        std::optional<int> number;
    } cases[] = {
        {"65535", 65535},
        {"-5", -5},
        {"0", 0},
        {" 42\t", 42},
        {"+7", 7},
        {"007", 7},
        {"65536", {}},
        {"-6", {}},
        {"4294967297", {}},
        {"2147483648", {}},
        {"99999999999999999999999", {}},
        {"", {}},
        {"  ", {}},
        {"abc", {}},
        {"12abc", {}},
        {"1.0", {}},
        {"1e3", {}},
        {"0x10", {}},
        {"+-1", {}},
        {"--1", {}},
        {"+", {}},
        {"-", {}},
        {"1 2", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(range.Read(c.text), c.number) << '"' << c.text << '"';
}

TEST(NumberRange, TheRefusalGivesTheRange)
{
    EXPECT_EQ((NumberRange{1, 65535}).Refusal("The port number"),
              "The port number must be a whole number from 1 to 65535.");
}

} // namespace

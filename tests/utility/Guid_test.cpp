/*
 * Checks how a Guid is turned into text, how random ones are made and how a number is derived from
 * one. The fixed value kKnown makes the expected texts and remainders exact. FormatGuid accepts
 * printf-like formats but refuses with an exception what it cannot serve.
 */
#include "utility/runtime/Guid.h"

#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <set>
#include <stdexcept>

namespace {

const Guid kKnown{0x0A1B2C3D, 0xBEEF, 0xCAFE, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

TEST(Guid, FormatsTheProgramsThreeShapes)
{
    EXPECT_EQ(FormatGuid(kGuidFormatRecordKey, kKnown), "{0A1B2C3D-BEEF-cafe-0123-456789ABCDEF}");
    EXPECT_EQ(FormatGuid(kGuidFormatPlain, kKnown), "0A1B2C3DBEEFcafe0123456789ABCDEF");
    EXPECT_EQ(FormatGuid(kGuidFormatDollar, kKnown), "0A1B2C3DBEEF$cafe$0123$456789ABCDEF");
}

// A Guid supplies eleven values: three numbers and the eight bytes of data4. They are offered
// twice, so 22 conversions succeed and one more is refused, while "%%" uses up no value.
TEST(Guid, TheValuesComeTwiceAndOtherFormatsAreRefused)
{
    std::string twice = std::string(kGuidFormatPlain) + "-" + kGuidFormatPlain;
    EXPECT_EQ(FormatGuid(twice, kKnown),
              "0A1B2C3DBEEFcafe0123456789ABCDEF-0A1B2C3DBEEFcafe0123456789ABCDEF");
    EXPECT_EQ(FormatGuid("%u%%", kKnown), "169552957%");
    EXPECT_THROW(FormatGuid("%s", kKnown), std::runtime_error);
    EXPECT_THROW(FormatGuid("%08lX%n", kKnown), std::runtime_error);
    EXPECT_THROW(FormatGuid(twice + "%X", kKnown), std::runtime_error) << "a 23rd value";
    EXPECT_THROW(FormatGuid("100%", kKnown), std::runtime_error);
}

TEST(Guid, NewGuidsAreRandomVersionFour)
{
    // The 4 that opens the third group is the version, and 8, 9, A or B opening the fourth is the
    // variant. The third group allows lower case because the record key format writes it so.
    const boost::regex shape(
        "\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9a-f]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string text = CreateGuidString(kGuidFormatRecordKey);
        EXPECT_TRUE(boost::regex_match(text, shape)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Guid, UniqueNumberIsTheChainOfRemainders)
{
    // w0 = 0x0A1B2C3D, w1 = 0xCAFEBEEF, w2 = 0x67452301, w3 = 0xEFCDAB89.
    std::uint32_t number = 0;
    ASSERT_TRUE(UniqueNumberOf(kKnown, number));
    EXPECT_EQ(number, ((0x0A1B2C3Du % 0xCAFEBEEFu) % 0x67452301u) % 0xEFCDAB89u);

    // The words are 1000, 1, 7 and 3, as data3 forms the upper half of the second. Zeroing the
    // first four bytes of data4 below makes the third word, a divisor, zero.
    Guid small{1000, 0x0001, 0x0000, {7, 0, 0, 0, 3, 0, 0, 0}};
    ASSERT_TRUE(UniqueNumberOf(small, number));
    EXPECT_EQ(number, ((1000u % 1u) % 7u) % 3u);
    small.data4 = {0, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_FALSE(UniqueNumberOf(small, number)) << "a zero divisor is refused";

    for (int i = 0; i < 1000; ++i)
        EXPECT_NE(GetUniqueNumber(), 0xFFFFFFFFu); // below its last word, so never the maximum
}

} // namespace

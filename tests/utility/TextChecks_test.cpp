/*
 * Checks two validators: one tells whether a text holds nothing but the digits 0 to 9, the other
 * returns quietly for a pattern that compiles and throws CZqkException for one that does not.
 */
#include "utility/text/TextChecks.h"

#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

namespace {

TEST(TextChecks, IsAllDigits)
{
    // An empty text passes, so a caller that needs a number must test for empty separately.
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_TRUE(IsAllDigits("0123456789"));
    EXPECT_FALSE(IsAllDigits("12 3"));
    EXPECT_FALSE(IsAllDigits("-1"));
    EXPECT_FALSE(IsAllDigits("\xD9\xA3")); // an Arabic-Indic digit is not "0" to "9"
}

TEST(TextChecks, RegularExpressionsInPerlSyntax)
{
    EXPECT_NO_THROW(ValidateRegularExpression("^(?i)[a-z0-9._%+-]+@example\\.(com|org)$"));
    EXPECT_NO_THROW(ValidateRegularExpression(""));
    try {
        ValidateRegularExpression("(unclosed");
        FAIL() << "no exception";
    } catch (const CZqkException& error) {
        EXPECT_TRUE(error.GetMessage().starts_with("Invalid regular expression \"(unclosed\": "))
            << error.GetMessage();
        // Longer than the prefix means that a reason follows it.
        EXPECT_GT(error.GetMessage().size(),
                  std::string("Invalid regular expression \"(unclosed\": ").size());
        EXPECT_EQ(error.GetErrorCode(), 0);
    }
}

} // namespace

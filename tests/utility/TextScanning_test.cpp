/*
 * Checks the scanners that read one item at a given position of a text, and RegexFormatMatch,
 * which formats the first match and reports where it lies. A scanner returns whether it found its
 * item and writes the position just behind it through a pointer. The tests preset outputs to
 * values no scan gives, such as -7, to see whether a call wrote anything.
 */
#include "utility/text/RegexFormatMatch.h"
#include "utility/text/TextScanning.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(TextScanning, SkipsBlanksAndDigits)
{
    std::ptrdiff_t next = -7;
    EXPECT_TRUE(SkipBlanks("  \r\nx", 0, &next));
    EXPECT_EQ(next, 2) << "a CR is no blank";
    EXPECT_TRUE(SkipBlanks("a  ", 1, &next));
    EXPECT_EQ(next, 3);
    next = -7;
    // A start at the end of the text or before it is refused, and so is a null place for the
    // result.
    EXPECT_FALSE(SkipBlanks("ab", 2, &next));
    EXPECT_FALSE(SkipBlanks("ab", -1, &next));
    EXPECT_FALSE(SkipBlanks("ab", 0, nullptr));
    EXPECT_EQ(next, -7) << "a refused call writes nothing";

    EXPECT_TRUE(SkipDigits("a12b", 1, &next));
    EXPECT_EQ(next, 3);
    // At least one digit must stand at the start position; here it is the "a".
    EXPECT_FALSE(SkipDigits("a12b", 0, &next));

    int value = -1;
    // The digits lie at 1 to 3, so the scan ends at 4, on the dot, which is not part of the
    // number.
    EXPECT_TRUE(ReadInteger("v123.4", 1, &next, &value));
    EXPECT_EQ(next, 4);
    EXPECT_EQ(value, 123);
    EXPECT_TRUE(ReadInteger("v123", 1, &next, nullptr));
    EXPECT_FALSE(ReadInteger("v123.4", 0, &next, &value));
    // The value is capped, but all twenty digits are still consumed, so scanning goes on behind
    // the whole number.
    EXPECT_TRUE(ReadInteger("99999999999999999999", 0, &next, &value));
    EXPECT_EQ(value, 2147483647) << "too long for an int: the largest int";
    EXPECT_EQ(next, 20);
}

TEST(TextScanning, ReadsDelimitedAndQuotedTokens)
{
    std::ptrdiff_t end = -7;
    std::string token = "unset";
    // The end lies behind the closing delimiter: "(c)" takes positions 0 to 2, which gives 3.
    EXPECT_TRUE(ReadDelimitedToken("(c) x", 0, "(", ")", &end, &token));
    EXPECT_EQ(token, "c");
    EXPECT_EQ(end, 3);
    EXPECT_TRUE(ReadDelimitedToken("<name>", 0, "<", ">", &end, &token));
    EXPECT_EQ(token, "name");
    EXPECT_TRUE(ReadDelimitedToken("()", 0, "(", ")", &end, nullptr));
    EXPECT_EQ(end, 2);
    EXPECT_TRUE(ReadDelimitedToken("((a)b)", 0, "(", ")", &end, &token));
    EXPECT_EQ(token, "(a") << "no nesting";
    end = -7;
    EXPECT_FALSE(ReadDelimitedToken("(open", 0, "(", ")", &end, &token));
    EXPECT_FALSE(ReadDelimitedToken("(a)", 0, "", ")", &end, &token));
    EXPECT_FALSE(ReadDelimitedToken("(a)", 0, "(", "", &end, &token));
    EXPECT_EQ(end, -7);

    // The quote at 3 follows a backslash and does not close the string; the one at 5 does, so the
    // end is 6.
    EXPECT_TRUE(ReadQuotedString("\"a\\\"b\" c", 0, &end, &token));
    EXPECT_EQ(token, "a\\\"b") << "backslashes are kept";
    EXPECT_EQ(end, 6);
    EXPECT_TRUE(ReadQuotedString("''", 0, &end, &token));
    EXPECT_EQ(token, "");
    // Only the kind of quote that opened the string closes it.
    EXPECT_TRUE(ReadQuotedString("'a\"b'", 0, &end, &token));
    EXPECT_EQ(token, "a\"b");
    // Unlike ReadDelimitedToken, a failed call still writes the end, so a caller can see how far
    // the unclosed string reached.
    EXPECT_FALSE(ReadQuotedString("'abc\nmore", 0, &end, &token));
    EXPECT_EQ(end, 4) << "an unclosed quote stops at the line end";
    EXPECT_FALSE(ReadQuotedString("'abc\\'", 0, &end, &token));
    EXPECT_EQ(end, 6);
    EXPECT_FALSE(ReadQuotedString("abc", 0, &end, &token));
}

TEST(RegexFormatMatch, RewritesTheMatchAndReportsItsPlace)
{
    std::string result;
    std::ptrdiff_t position = -9;
    std::ptrdiff_t length = -9;
    ASSERT_TRUE(
        RegexFormatMatch("Order 1234 shipped", "Order (\\d+)", "$1", &result, &position, &length));
    EXPECT_EQ(result, "1234");
    EXPECT_EQ(position, 0);
    EXPECT_EQ(length, 10);
    // The argument after the result picks the sub-expression whose place is reported: "1234"
    // starts at 6 and is 4 long. Without it the place is that of the whole match, 0 and 10 above.
    ASSERT_TRUE(RegexFormatMatch("Order 1234 shipped", "Order (\\d+)", "#$1#", &result, 1,
                                 &position, &length));
    EXPECT_EQ(result, "#1234#");
    EXPECT_EQ(position, 6);
    EXPECT_EQ(length, 4);

    ASSERT_TRUE(RegexFormatMatch("ab", "a(x)?b", "[$1]", &result, 1, &position, &length));
    EXPECT_EQ(result, "[]");
    EXPECT_EQ(position, -1) << "a sub-expression that took no part";
    EXPECT_EQ(length, 0);
    // The pattern has no sub-expression 5. The match still succeeds and is formatted; just the
    // position is -1.
    ASSERT_TRUE(RegexFormatMatch("ab", "ab", "$0", &result, 5, &position, &length));
    EXPECT_EQ(position, -1);

    result = "kept";
    EXPECT_FALSE(RegexFormatMatch("Order", "\\d+", "$0", &result));
    EXPECT_EQ(result, "kept") << "no match writes nothing";
    // The pattern matches, so it is the null result that makes the call throw.
    EXPECT_THROW(RegexFormatMatch("x", "x", "$0", nullptr), std::runtime_error);
}

TEST(RegexFormatMatch, BadPatternsThrowAndRunawaySearchesMatchNothing)
{
    std::string result;
    try {
        RegexFormatMatch("text", "(", "$0", &result);
        FAIL() << "a pattern that does not compile must throw";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage().rfind("Error in regular expression \"(\": ", 0), 0u)
            << error.GetMessage();
    }

    // Catastrophic backtracking: Boost gives up, and that counts as no match.
    std::string text(60, 'a');
    // The text has no "b" or "c", which the pattern requires, while the nested stars can divide
    // the 60 letters in a vast number of ways.
    EXPECT_FALSE(RegexFormatMatch(text, "(a*)*(b|c)+(a*)*(x|y)", "$0", &result));
}

} // namespace

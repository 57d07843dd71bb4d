/*
 * Fixes the escaping that keeps a text with line breaks on one line: EscapeIniText turns
 * backslash, CR and LF into two-character escapes, and UnescapeIniText must restore the text and
 * also accept escapes it does not know.
 */
#include "utility/settings/IniText.h"

#include <gtest/gtest.h>

namespace {

struct UnescapeCase {
    const char* name;
    std::string stored;
    std::string text;
};

TEST(IniText, UnescapesAsTheProgramDoes)
{
    const UnescapeCase cases[] = {
        {"plain", "Friend", "Friend"},
        {"line feed", "a\\nb", "a\nb"},
        {"carriage return", "a\\rb", "a\rb"},
        {"backslash", "C:\\\\Mail", "C:\\Mail"},
        {"unknown escape keeps the letter", "a\\tb", "atb"},
        {"escaped quote keeps the quote", "\\\"x\\\"", "\"x\""},
        {"lone backslash at the end is dropped", "end\\", "end"},
        {"doubled backslash at the end stays", "end\\\\", "end\\"},
        {"only a backslash", "\\", ""},
        {"empty", "", ""},
        {"escape letters are case-sensitive", "\\N\\R", "NR"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(UnescapeIniText(test.stored), test.text) << test.name;
}

// If line breaks were escaped first, the backslash of the new escape would be doubled as well, and
// reading it back would give a backslash and a letter.
TEST(IniText, EscapesBackslashesFirstThenLineBreaks)
{
    EXPECT_EQ(EscapeIniText("a\\nb"), "a\\\\nb"); // a backslash before "n" is not a line feed
    EXPECT_EQ(EscapeIniText("one\r\ntwo\n"), "one\\r\\ntwo\\n");
    EXPECT_EQ(EscapeIniText("tab\tstays"), "tab\tstays");

    // Mixes backslashes before letters, real CR and LF in both orders and a backslash at the very
    // end.
    const std::string awkward = "\\\\n\r\r\n\n\\r end\\";
    EXPECT_EQ(UnescapeIniText(EscapeIniText(awkward)), awkward);
    EXPECT_EQ(EscapeIniText(awkward).find_first_of("\r\n"), std::string::npos);
}

} // namespace

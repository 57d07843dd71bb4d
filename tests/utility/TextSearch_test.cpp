/*
 * Checks searching without regard to case, searching for whole words, and capitalizing, each
 * through a table of cases. Positions are byte offsets into UTF-8 text, and -1 means not found.
 * Letters beyond ASCII count for case and for word limits, and a byte that is not valid UTF-8 must
 * do no harm to the rest.
 */
#include "utility/text/CapitalizeWords.h"
#include "utility/text/TextSearch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextSearch, FindsWithoutRegardToCase)
{
    struct Case {
        std::string text;
        std::string search;
        std::ptrdiff_t start;
        std::ptrdiff_t expected;
    };
    // An empty search text is found at the start position, as at 2 in "Hello", but not at 5, the
    // end of the text.
    const Case cases[] = {
        {"Hello World", "WORLD", 0, 6}, {"Hello World", "o", 5, 7},
        {"Hello", "x", 0, -1},          {"Hello", "", 2, 2},
        {"Hello", "", 5, -1},           {"Hello", "h", 6, -1},
        {"Hello", "h", -1, -1},         {"Ein ÄRGER", "ärger", 0, 4},
        {"ПРИВЕТ мир", "привет", 0, 0}, {"xCAFÉ", "café", 0, 1},
        {"ab\xE9", "\xE9", 0, 2},       {"abc", "abcd", 0, -1},
    };
    for (const Case& item : cases)
        EXPECT_EQ(FindNoCase(item.text, item.search, item.start), item.expected)
            << item.text << " / " << item.search << " from " << item.start;
}

TEST(TextSearch, FindsWholeWords)
{
    struct Case {
        std::string text;
        std::string word;
        bool ignoreCase;
        std::ptrdiff_t expected;
    };
    // Letters and digits on either side rule a match out; an apostrophe or underscore does not. In
    // "café caf" the é is a letter, so the first "caf" fails, and as it takes two bytes the second
    // one starts at 6.
    const Case cases[] = {
        {"concatenate cat", "cat", false, 12},
        {"cat's", "cat", false, 0},
        {"cats", "cat", false, -1},
        {"a cat", "", false, -1},
        {"the_cat", "cat", false, 4},
        {"The CAT sat", "cat", true, 4},
        {"The CAT sat", "cat", false, -1},
        {"free!", "free", true, 0},
        {"freedom, free", "FREE", true, 9},
        {"café caf", "caf", false, 6},
        {"Жора Жор", "жор", true, 9},
        {"a.b", ".", false, 1},
        {"x1 1", "1", false, 3},
    };
    for (const Case& item : cases)
        EXPECT_EQ(FindWholeWord(item.text, item.word, item.ignoreCase), item.expected)
            << item.text << " / " << item.word;
}

TEST(TextSearch, CapitalizesWords)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // A word begins at the start of the text or after a blank or LF, not after a hyphen, an
    // apostrophe or a lone CR. The other letters become lower case, so "MCDONALD" gives
    // "Mcdonald".
    const Case cases[] = {
        {"o'neil smith", "O'neil Smith"},
        {"MCDONALD", "Mcdonald"},
        {"ann\nlee", "Ann\nLee"},
        {"ann\r\nlee", "Ann\r\nLee"},
        {"ann\rlee", "Ann\rlee"},
        {"élise ÉCOLE жора", "Élise École Жора"},
        {"ann-marie", "Ann-marie"},
        {"", ""},
        {"x\xFFy", "X\xFFy"},
        {"2nd AVE", "2nd Ave"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(CapitalizeWords(item.text), item.expected) << item.text;
}

} // namespace

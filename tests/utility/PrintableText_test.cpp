/*
 * Checks how text is prepared for display: direction characters are replaced by visible names such
 * as <U+202E>, and long text is cut with an ellipsis. ShownText applies a bound and reports
 * whether it cut, ShownWholeText names the characters without cutting, and
 * HoldsDirectionCharacters just tells whether there are any. The tables give the UTF-8 as bytes,
 * so malformed input can be covered too.
 */
#include "utility/text/PrintableText.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownText, NamesDirectionControlsAndCutsAfterItsBound)
{
    // The bound is characters, then lines. A named mark counts as one character: with a bound of
    // 2, U+200F and "a" fit and "bc" is cut, although the name alone is eight characters long.
    // Literals are split before letters like "b", which a hex escape would otherwise swallow.
    const struct {
        const char* name;
        std::string text;
        ShownTextBound bound;
        std::string shown;
        bool cut;
    } cases[] = {
        {"as it reads", "Ann <a@b.c> & \"x\"\n\tnext", {100, 5}, "Ann <a@b.c> & \"x\"\n\tnext", false},
        {"a direction override", "a\xE2\x80\xAE" "b", {100, 5}, "a<U+202E>b", false},
        {"isolates", "\xE2\x81\xA7" "x\xE2\x81\xA9", {100, 5}, "<U+2067>x<U+2069>", false},
        {"the Arabic letter mark", "\xD8\x9C" "a", {100, 5}, "<U+061C>a", false},
        {"a mark counts as one", "\xE2\x80\x8F" "abc", {2, 5}, "<U+200F>a\u2026", true},
        {"exactly the bound", "abcd", {4, 1}, "abcd", false},
        {"characters", "abcde", {4, 1}, "abcd\u2026", true},
        {"characters, not bytes", "\xC3\xA4\xC3\xB6\xC3\xBC", {2, 1}, "\xC3\xA4\xC3\xB6\u2026", true},
        {"lines", "one\ntwo\nthree", {100, 2}, "one\ntwo\u2026", true},
        {"a last line end", "one\ntwo\n", {100, 2}, "one\ntwo\n", false},
        {"a bad byte is left to the display", "a\xFF" "b", {3, 1}, "a\xFF" "b", false},
    };
    for (const auto& test : cases) {
        // Starts as the opposite of the expected value, so a call that leaves it unset fails.
        bool cut = !test.cut;
        EXPECT_EQ(ShownText(test.text, test.bound, &cut), test.shown) << test.name;
        EXPECT_EQ(cut, test.cut) << test.name;
    }
}

TEST(ShownText, TellsWhetherATextHoldsADirectionCharacter)
{
    // A malformed byte must not hide a mark that follows it, and an incomplete sequence must not
    // be taken for one.
    const struct {
        const char* text;
        bool holds;
    } cases[] = {
        {"", false},
        {"reader0001@example.com", false},
        {"Zo\xC3\xAB S\xC3\xB8ren", false},
        {"\xE6\x97\xA5\xE6\x9C\xAC", false}, // letters past the Arabic block
        {"\xE2\x80\x8B", false},                // a zero-width space is no direction character
        {"a\xE2\x80\xAE", true},
        {"\xD8\x9C", true},
        {"\xE2\x81\xA9", true},
        {"\xFF\xE2\x80\x8F", true}, // after a byte that is not UTF-8
        {"\xE2\x80", false},         // cut short
    };
    for (const auto& test : cases)
        EXPECT_EQ(HoldsDirectionCharacters(test.text), test.holds) << test.text;
}

TEST(ShownText, AWholeTextIsNamedLikeAShownOneAndNeverCut)
{
    // 30 lines of 101 characters each; the result must keep all of them, with no ellipsis at the
    // end.
    std::string text;
    for (int line = 0; line < 30; ++line)
        text += std::string(100, 'x') + "\xE2\x80\xAE\n";
    std::string shown;
    for (int line = 0; line < 30; ++line)
        shown += std::string(100, 'x') + "<U+202E>\n";
    EXPECT_EQ(ShownWholeText(text), shown);
}

} // namespace

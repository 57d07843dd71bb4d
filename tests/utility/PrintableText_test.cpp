#include "utility/text/PrintableText.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownText, NamesDirectionControlsAndCutsAfterItsBound)
{
    const struct {
        const char* name;
        std::string text;
        ShownTextBound bound;
        std::string shown;
        bool cut;
    } cases[] = {
        {"as it reads", "Ann <a@b.c> & \"x\"\n\tnext", {100, 5}, "Ann <a@b.c> & \"x\"\n\tnext", false},
        {"a direction override", "a\xE2\x80\xAE" "b", {100, 5}, "a\\xE2\\x80\\xAEb", false},
        {"a mark counts as one", "\xE2\x80\x8F" "abc", {2, 5}, "\\xE2\\x80\\x8Fa\u2026", true},
        {"exactly the bound", "abcd", {4, 1}, "abcd", false},
        {"characters", "abcde", {4, 1}, "abcd\u2026", true},
        {"characters, not bytes", "\xC3\xA4\xC3\xB6\xC3\xBC", {2, 1}, "\xC3\xA4\xC3\xB6\u2026", true},
        {"lines", "one\ntwo\nthree", {100, 2}, "one\ntwo\u2026", true},
        {"a last line end", "one\ntwo\n", {100, 2}, "one\ntwo\n", false},
        {"a bad byte is left to the display", "a\xFF" "b", {3, 1}, "a\xFF" "b", false},
    };
    for (const auto& test : cases) {
        bool cut = !test.cut;
        EXPECT_EQ(ShownText(test.text, test.bound, &cut), test.shown) << test.name;
        EXPECT_EQ(cut, test.cut) << test.name;
    }
}

} // namespace

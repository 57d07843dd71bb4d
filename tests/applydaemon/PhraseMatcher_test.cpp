// The one-pass search for many phrase lists at once must find exactly what a search per phrase
// finds: phrases inside other phrases, overlapping ones, and ones that only a fallback to a
// shorter suffix reaches.
#include "applydaemon/PhraseMatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace ApplyDaemon;

constexpr std::string_view kPronouns[] = {"he", "she", "his", "hers"};
constexpr std::string_view kFailure[] = {"user unknown", "unknown"};
constexpr std::string_view kNonAscii[] = {"unzustellbar", "n'a pas pu \xc3\xaatre remis"};

TEST(PhraseMatcher, FindsTheListsAPerPhraseSearchFinds)
{
    const PhraseMatcher matcher{kPronouns, kFailure, kNonAscii};
    struct Case {
        std::string_view text;
        std::uint64_t lists;
    };
    const Case cases[] = {
        {"ushers", 0b001},           // "she", "he" and "hers" overlap
        {"550 user unknown", 0b010}, // "unknown" inside "user unknown"
        {"user unknow", 0b000},      // cut short
        {"uuser unknown", 0b010},    // a false start falls back to a shorter prefix
        {"message n'a pas pu \xc3\xaatre remis", 0b100},
        {"UNKNOWN", 0b000}, // the text is expected in lower case
        {"", 0b000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matcher.ListsFound(c.text), c.lists) << c.text;
}

TEST(PhraseMatcher, ReportsWhereEachPhraseStarts)
{
    const PhraseMatcher matcher{kPronouns, kFailure};
    std::vector<std::pair<std::size_t, std::size_t>> found;
    matcher.ForEachMatch("ushers; user unknown", [&](std::size_t list, std::size_t at) {
        found.emplace_back(list, at);
        return true;
    });
    // In the order the phrases end: "she" and "he" end together, then "hers", then the two
    // phrases of the second list that end with the text.
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {
        {0, 1}, {0, 2}, {0, 2}, {1, 8}, {1, 13}};
    EXPECT_EQ(found, expected);

    std::size_t calls = 0;
    matcher.ForEachMatch("he he he", [&](std::size_t, std::size_t) { return ++calls < 2; });
    EXPECT_EQ(calls, 2u);
}

// Every byte a phrase holds takes a column of the automaton: more than it has is an error, never
// a search that finds the wrong lists.
TEST(PhraseMatcher, RefusesMoreDistinctBytesThanItHasColumns)
{
    std::vector<std::string> bytes;
    for (int c = 0x80; c < 0x80 + 64; ++c)
        bytes.emplace_back(1, static_cast<char>(c));
    std::vector<std::string_view> phrases(bytes.begin(), bytes.end());
    EXPECT_THROW(PhraseMatcher({Phrases(phrases)}), std::length_error);
    phrases.pop_back();
    EXPECT_NO_THROW(PhraseMatcher({Phrases(phrases)}));
}

} // namespace

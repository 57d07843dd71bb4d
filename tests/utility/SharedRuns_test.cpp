// The runs an edit left of a text: they hold the same bytes in both texts, in order, and within a
// line there are as many of those bytes as the texts' longest common subsequence, so the edit
// between them is a shortest one. Lines kept cost little however much was pasted between them;
// past its work bound the middle counts as replaced.
#include "utility/text/SharedRuns.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

void PrintTo(const SharedRun& run, std::ostream* out)
{
    *out << "{" << run.before << ", " << run.after << ", " << run.length << "}";
}

namespace {

constexpr std::size_t kNoBound = std::size_t{1} << 40;

std::size_t LongestCommonSubsequence(const std::string& a, const std::string& b)
{
    std::vector<std::vector<std::size_t>> length(a.size() + 1,
                                                 std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j)
            length[i][j] = a[i - 1] == b[j - 1] ? length[i - 1][j - 1] + 1
                                                : std::max(length[i - 1][j], length[i][j - 1]);
    return length[a.size()][b.size()];
}

// The runs' bytes are the same in both texts, the runs go in order of both, and no two touch in
// both; the bytes they hold in all.
std::size_t SharedBytes(const std::string& before, const std::string& after,
                        const std::vector<SharedRun>& runs)
{
    std::size_t shared = 0;
    const SharedRun* last = nullptr;
    for (const SharedRun& run : runs) {
        EXPECT_GT(run.length, 0u);
        EXPECT_LE(run.before + run.length, before.size());
        EXPECT_LE(run.after + run.length, after.size());
        EXPECT_EQ(before.substr(run.before, run.length), after.substr(run.after, run.length));
        if (last) {
            EXPECT_LE(last->before + last->length, run.before);
            EXPECT_LE(last->after + last->length, run.after);
            EXPECT_FALSE(last->before + last->length == run.before &&
                         last->after + last->length == run.after);
        }
        shared += run.length;
        last = &run;
    }
    return shared;
}

TEST(SharedRuns, KeepWhatTheEditDidNotTouch)
{
    const struct {
        const char* name;
        std::string before;
        std::string after;
        std::vector<SharedRun> runs;
    } cases[] = {
        {"both empty", "", "", {}},
        {"unchanged", "Acme", "Acme", {{0, 0, 4}}},
        {"all deleted", "Acme", "", {}},
        {"all typed", "", "Acme", {}},
        {"appended", "Acme", "Acme Ltd", {{0, 0, 4}}},
        {"cut at the start", "<U+202E>Acme", "Acme", {{8, 0, 4}}},
        {"edits on both sides", "Ann <x>", "Anne <x>!", {{0, 0, 3}, {3, 4, 4}}},
        {"a byte replaced", "a<U+2069>b", "a<U+2068>b", {{0, 0, 7}, {8, 8, 2}}},
        {"nothing in common", "abc", "xyz", {}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(SharedRuns(test.before, test.after, kNoBound), test.runs) << test.name;
        EXPECT_EQ(SharedRuns(test.after, test.before, kNoBound).size(), test.runs.size())
            << test.name;
    }
}

TEST(SharedRuns, HoldTheLongestCommonSubsequenceOfALine)
{
    std::mt19937 random(7);
    const std::string alphabet = "ab<>";
    const auto text = [&] {
        std::string text(random() % 40, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string before = text();
        const std::string after = text();
        SCOPED_TRACE(before + " -> " + after);
        EXPECT_EQ(SharedBytes(before, after, SharedRuns(before, after, kNoBound)),
                  LongestCommonSubsequence(before, after));
    }
}

// Byte by byte, crossing the paragraph would take a hundred million steps.
TEST(SharedRuns, KeepEveryLineAroundAPastedParagraph)
{
    std::string before;
    for (int line = 0; line < 3000; ++line)
        before += "line " + std::to_string(line) + " <U+200F>\n";
    const std::size_t half = before.find("line 1500 ");
    const std::string after = "first\n" + before.substr(0, half) + std::string(20000, 'p') + "\n" +
                              before.substr(half) + "last";
    EXPECT_EQ(SharedBytes(before, after, SharedRuns(before, after, 1 << 16)), before.size());
}

TEST(SharedRuns, AMiddleBeyondTheWorkBoundCountsAsReplaced)
{
    std::string before = "start ";
    std::string after = "start ";
    for (int pair = 0; pair < 1000; ++pair) {
        before += "ab";
        after += "ba";
    }
    before += " end";
    after += " end";
    EXPECT_EQ(SharedRuns(before, after, 100), (std::vector<SharedRun>{{0, 0, 6}, {2006, 2006, 4}}));
    EXPECT_EQ(SharedBytes(before, after, SharedRuns(before, after, kNoBound)), 6 + 1999 + 4u);
}

} // namespace

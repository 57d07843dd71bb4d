#include "utility/text/SharedRuns.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

namespace {

using Index = std::ptrdiff_t;

struct Point {
    Index a;
    Index b;
};

// The runs found so far; one that goes on where the last ended in both texts lengthens it.
class Runs {
public:
    void Keep(Index a, Index b, Index length)
    {
        if (length == 0)
            return;
        if (!runs_.empty()) {
            SharedRun& last = runs_.back();
            if (Index(last.before + last.length) == a && Index(last.after + last.length) == b) {
                last.length += std::size_t(length);
                return;
            }
        }
        runs_.push_back({std::size_t(a), std::size_t(b), std::size_t(length)});
    }

    std::vector<SharedRun> Take() { return std::move(runs_); }

private:
    std::vector<SharedRun> runs_;
};

// Myers' shortest edit between two sequences (bytes, or lines), over ranges of them: the common
// start and end are kept at once, and what lies between splits at a point of a shortest edit,
// each side aligning on its own. Every step spends from the work left; once it is gone, a range
// still to align counts as replaced.
template <typename Element> class Aligner {
public:
    Aligner(std::span<const Element> a, std::span<const Element> b, std::size_t& workLeft,
            Runs& runs)
        : a_(a), b_(b), workLeft_(workLeft), runs_(runs)
    {
    }

    void Align(Index aStart, Index aEnd, Index bStart, Index bEnd);

private:
    bool Spend(Index work);
    std::optional<Point> MiddlePoint(Index aStart, Index aEnd, Index bStart, Index bEnd);

    std::span<const Element> a_;
    std::span<const Element> b_;
    std::size_t& workLeft_;
    Runs& runs_;
};

template <typename Element> bool Aligner<Element>::Spend(Index work)
{
    if (std::size_t(work) > workLeft_) {
        workLeft_ = 0;
        return false;
    }
    workLeft_ -= std::size_t(work);
    return true;
}

template <typename Element>
void Aligner<Element>::Align(Index aStart, Index aEnd, Index bStart, Index bEnd)
{
    Index prefix = 0;
    while (aStart + prefix < aEnd && bStart + prefix < bEnd &&
           a_[aStart + prefix] == b_[bStart + prefix])
        ++prefix;
    runs_.Keep(aStart, bStart, prefix);
    aStart += prefix;
    bStart += prefix;
    Index suffix = 0;
    while (aStart < aEnd - suffix && bStart < bEnd - suffix &&
           a_[aEnd - suffix - 1] == b_[bEnd - suffix - 1])
        ++suffix;
    aEnd -= suffix;
    bEnd -= suffix;
    if (aStart < aEnd && bStart < bEnd) {
        const std::optional<Point> middle = MiddlePoint(aStart, aEnd, bStart, bEnd);
        // A point at either end would split nothing off: the range counts as replaced.
        const bool splits = middle && (middle->a > aStart || middle->b > bStart) &&
                            (middle->a < aEnd || middle->b < bEnd);
        if (splits) {
            Align(aStart, middle->a, bStart, middle->b);
            Align(middle->a, aEnd, middle->b, bEnd);
        }
    }
    runs_.Keep(aEnd, bEnd, suffix);
}

// The search from both corners at once for where the shortest edit paths meet: each direction
// keeps the furthest point it reached on each diagonal, `d` edits out, and the arrays hold the
// diagonals that the work left lets the search reach, no more.
template <typename Element>
std::optional<Point> Aligner<Element>::MiddlePoint(Index aStart, Index aEnd, Index bStart,
                                                   Index bEnd)
{
    const Index n = aEnd - aStart;
    const Index m = bEnd - bStart;
    const Index reachable = Index(std::sqrt(double(workLeft_))) + 1;
    const Index maxD = std::min((n + m + 1) / 2, reachable);
    const Index offset = maxD;
    const Index length = 2 * maxD + 2;
    const Index delta = n - m;
    // The direction that steps last each round is the one that sees the paths meet.
    const bool forwardMeets = delta % 2 != 0;
    struct Frontier {
        std::vector<Index> reached;
        Index low = 0; // diagonals at either edge that ran off the grid are left out
        Index high = 0;
    };
    Frontier forward{std::vector<Index>(length, -1)};
    Frontier reverse{std::vector<Index>(length, -1)};
    forward.reached[offset + 1] = 0;
    reverse.reached[offset + 1] = 0;
    enum class Outcome { Going, Met, Spent };
    Point met{};
    const auto step = [&](Frontier& self, const Frontier& other, bool reversed, Index d) {
        for (Index k = -d + self.low; k <= d - self.high; k += 2) {
            const Index at = offset + k;
            const std::vector<Index>& reached = self.reached;
            // From the neighbour diagonal that reached further: one deletion, or one insertion.
            Index x = (k == -d || (k != d && reached[at - 1] < reached[at + 1]))
                          ? reached[at + 1]
                          : reached[at - 1] + 1;
            Index y = x - k;
            const Index start = x;
            while (x < n && y < m &&
                   (reversed ? a_[aEnd - x - 1] == b_[bEnd - y - 1]
                             : a_[aStart + x] == b_[bStart + y]))
                ++x, ++y;
            if (!Spend(1 + x - start))
                return Outcome::Spent;
            self.reached[at] = x;
            if (x > n) {
                self.high += 2;
            } else if (y > m) {
                self.low += 2;
            } else if (reversed != forwardMeets) {
                const Index otherAt = offset + delta - k;
                if (otherAt >= 0 && otherAt < length && other.reached[otherAt] != -1 &&
                    x + other.reached[otherAt] >= n) {
                    const Index forwardX = reversed ? other.reached[otherAt] : x;
                    const Index forwardK = reversed ? delta - k : k;
                    met = {aStart + forwardX, bStart + forwardX - forwardK};
                    return Outcome::Met;
                }
            }
        }
        return Outcome::Going;
    };
    for (Index d = 0; d < maxD; ++d)
        for (const bool reversed : {false, true}) {
            const Outcome outcome =
                reversed ? step(reverse, forward, true, d) : step(forward, reverse, false, d);
            if (outcome == Outcome::Met)
                return met;
            if (outcome == Outcome::Spent)
                return std::nullopt;
        }
    return std::nullopt;
}

// The text's lines, each with its line end, and where each starts; the last start is the end.
struct Lines {
    std::vector<std::string_view> lines;
    std::vector<Index> starts;
};

Lines SplitLines(std::string_view text)
{
    Lines split;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        split.lines.push_back(text.substr(start, end - start));
        split.starts.push_back(Index(start));
        start = end;
    }
    split.starts.push_back(Index(text.size()));
    return split;
}

} // namespace

// Lines first, then the bytes of the lines between those kept: a paragraph pasted into notes is
// a few steps of the first alignment instead of thousands of the second.
std::vector<SharedRun> SharedRuns(std::string_view before, std::string_view after,
                                  std::size_t workBound)
{
    std::size_t workLeft = workBound;
    const Lines a = SplitLines(before);
    const Lines b = SplitLines(after);
    Runs lineRuns;
    Aligner<std::string_view>(a.lines, b.lines, workLeft, lineRuns)
        .Align(0, Index(a.lines.size()), 0, Index(b.lines.size()));
    std::vector<SharedRun> keptLines = lineRuns.Take();
    keptLines.push_back({a.lines.size(), b.lines.size(), 0});

    Runs runs;
    Aligner<char> bytes(before, after, workLeft, runs);
    Index lineA = 0;
    Index lineB = 0;
    for (const SharedRun& kept : keptLines) {
        const auto keptA = Index(kept.before);
        const auto keptB = Index(kept.after);
        bytes.Align(a.starts[lineA], a.starts[keptA], b.starts[lineB], b.starts[keptB]);
        lineA = keptA + Index(kept.length);
        lineB = keptB + Index(kept.length);
        runs.Keep(a.starts[keptA], b.starts[keptB], a.starts[lineA] - a.starts[keptA]);
    }
    return runs.Take();
}

#include "controls/CharacterLimit.h"

#include "controls/ArrivingText.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace {

// The places in `arriving` that end one of its characters as a person sees them, in order. The
// text before counts: an accent arriving first belongs to the letter before it.
std::vector<qsizetype> ClusterEnds(const QString& before, const QString& arriving)
{
    const QString text = before + arriving;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(before.size());
    std::vector<qsizetype> ends;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary())
        ends.push_back(end - before.size());
    return ends;
}

} // namespace

int CharacterCount(const QString& text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++count;
    return count;
}

int TextBound::Measure(const QString& text) const
{
    return measure ? measure(text) : CharacterCount(text);
}

QString TextBound::LeftOut(const QString& kept) const
{
    if (leftOut)
        return leftOut(kept);
    return QString("Only %1 characters fit in this box; the rest was left out.").arg(limit);
}

QString FittingStart(const TextBound& bound, int taken, const QString& before,
                     const QString& arriving, const QString& after)
{
    const int room = std::max(bound.limit, taken);
    const auto fits = [&](qsizetype length) {
        return bound.Measure(before + arriving.left(length) + after) <= room;
    };
    if (fits(arriving.size()))
        return arriving;
    // A longer start never takes less: the first end that no longer fits, by halves.
    const std::vector<qsizetype> ends = ClusterEnds(before, arriving);
    const auto over = std::partition_point(ends.begin(), ends.end(), fits);
    return over == ends.begin() ? QString() : arriving.left(*(over - 1));
}

void LimitCharacters(QLineEdit& box, int limit)
{
    LimitCharacters(box, TextBound{limit, {}, {}});
}

void LimitCharacters(QLineEdit& box, TextBound bound)
{
    BoundArrivals(box, std::move(bound));
}

void LimitCharacters(QPlainTextEdit& box, int limit)
{
    BoundArrivals(box, TextBound{limit, {}, {}});
}

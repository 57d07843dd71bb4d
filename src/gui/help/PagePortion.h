// How much of a page the help window shows. It parses and lays out a page on its own thread, and
// a table or a paragraph is laid out whole, so the window shows no more of a page than it lays
// out in about a second on a slow machine: a long report shows its first rows, below a line that
// says where the whole page is. Nothing beyond that part is read, whatever size the file says it
// has (files under /proc say 0).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;

namespace HelpPage {

// Work allowed for one page, in units of about the same layout time: a byte is one unit, a table
// cell or a line break within a paragraph (the costliest things a page holds, about 25 bytes'
// time each whatever they hold) kCostlyTagUnits. Measured at the budget on a machine loaded by 30
// processes: a member report's rows 0.23 s, empty cells 0.29 s, lines broken by "<br>" 0.16 s (0.92
// s counted as bytes alone), paragraphs 0.02 s, a single word 0.05 s.
constexpr qsizetype kBudgetUnits = qsizetype(192) << 10;
constexpr qsizetype kCostlyTagUnits = 25;

// The page's start: the whole file, or more than any page shown and at most a block more.
// Empty with `error` set when it cannot be read.
QByteArray ReadPageStart(QIODevice& file, QString& error);

// The length of the longest start of `page` within the budget: the whole page when it fits, else
// up to the tag where the budget ran out (or, far from any tag, to the last whole character).
qsizetype ShownLength(QByteArrayView page);

// The start of `page` that shows, after a line saying that only its beginning shows and that the
// whole is at `where`; the page itself when it fits.
QByteArray ShownPortion(const QByteArray& page, const QString& where);

} // namespace HelpPage

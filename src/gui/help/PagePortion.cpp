#include "gui/help/PagePortion.h"

#include <QIODevice>

namespace HelpPage {

namespace {

// A cut far from any tag is made in the text, rather than showing little of the page.
constexpr qsizetype kNearestTag = 4096;

bool IsAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "<td", "<th" or "<br" as a whole tag name, in any case ("<thead" is none).
bool OpensCostlyTag(QByteArrayView page, qsizetype at)
{
    if (at + 3 > page.size() || (at + 3 < page.size() && IsAsciiLetterOrDigit(page[at + 3])))
        return false;
    const char first = page[at + 1] | 0x20;
    const char second = page[at + 2] | 0x20;
    return (first == 't' && (second == 'd' || second == 'h')) || (first == 'b' && second == 'r');
}

// Numeric references for everything beyond ASCII: the page's own encoding reads the line as it
// is meant.
QByteArray AsciiHtml(const QString& text)
{
    QByteArray html;
    for (const char32_t code : text.toHtmlEscaped().toUcs4()) {
        if (code < 0x80)
            html += char(code);
        else
            html += "&#" + QByteArray::number(uint(code)) + ';';
    }
    return html;
}

// Just after the opening of the body, where the start has one; else first.
qsizetype NotePlace(const QByteArray& start)
{
    const QByteArray lower = start.toLower();
    const qsizetype body = lower.indexOf("<body");
    const qsizetype end = body < 0 ? -1 : lower.indexOf('>', body);
    return end < 0 ? 0 : end + 1;
}

} // namespace

// Read in blocks (of a size that files of records under /proc accept) until the budget is
// passed or the file ends.
QByteArray ReadPageStart(QIODevice& file, QString& error)
{
    constexpr qsizetype kBlock = 64 * 1024;
    QByteArray page;
    while (page.size() <= kBudgetUnits) {
        const qsizetype size = page.size();
        page.resize(size + kBlock);
        const qint64 got = file.read(page.data() + size, kBlock);
        if (got < 0) {
            error = file.errorString();
            return {};
        }
        page.truncate(size + got);
        if (got == 0)
            break;
    }
    return page;
}

qsizetype ShownLength(QByteArrayView page)
{
    qsizetype units = 0;
    qsizetype lastTag = -1;
    for (qsizetype at = 0; at < page.size(); ++at) {
        if (page[at] == '<') {
            lastTag = at;
            if (OpensCostlyTag(page, at))
                units += kCostlyTagUnits;
        }
        if (++units <= kBudgetUnits)
            continue;
        if (lastTag >= 0 && at - lastTag <= kNearestTag)
            return lastTag;
        while (at > 0 && (static_cast<unsigned char>(page[at]) & 0xC0) == 0x80)
            --at; // not inside a character
        return at;
    }
    return page.size();
}

QByteArray ShownPortion(const QByteArray& page, const QString& where)
{
    const qsizetype length = ShownLength(page);
    if (length == page.size())
        return page;
    QByteArray shown = page.left(length);
    const QString note = "Only the beginning of this page is shown: the whole page is more than "
                         "this window lays out at once. Open " +
                         where + " in a web browser to see all of it.";
    shown.insert(NotePlace(shown), "<p><b>" + AsciiHtml(note) + "</b></p>");
    return shown;
}

} // namespace HelpPage

/*
 * Next takes a line from NextLine, which hands out lines given back earlier before it reads new
 * ones from the stream. ScanQuotes then judges a line with quotes, and only an Excel cell left
 * open from its start goes on to ContinueQuotedCell, which gathers lines until
 * ScanInsideQuotedCell finds the cell closed or broken. If it fails, the gathered lines wait in
 * givenBack_ and come out again in file order. A broken record still makes Next return true, with
 * its problem set.
 */
#include "importexport/RecordReader.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace Import {
namespace {

constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr const char* kUnclosedQuoteText = "A quote is not closed";
constexpr const char* kRecordTooLongText = "The row is longer than 1 MB";

bool IsRecordSeparator(char c)
{
    return c == ',' || c == ';';
}

// The two open cases are kept apart because only a quote that opened its cell may be continued on
// the next line: a,"b ends OpenAtCellStart, a"b ends OpenMidCell.
enum class QuoteEnd { Closed, OpenAtCellStart, OpenMidCell };

// Where the quotes stand at the end of the text, read from `from` outside quotes, as the
// format's parser reads them.
QuoteEnd ScanQuotes(std::string_view text, std::size_t from, QuoteStyle style)
{
    if (style == QuoteStyle::None)
        return QuoteEnd::Closed;
    bool quoted = false;
    // A scan from a later position begins just behind a closing quote, so it is not at a cell
    // start until a separator comes.
    bool cellStart = from == 0;
    bool openedAtCellStart = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (style == QuoteStyle::Backslash && c == '\\') {
            // If the backslash is the last character, this steps past the end and the loop
            // condition stops the scan.
            ++i; // the escaped character, whatever it is
            cellStart = false;
        } else if (c == '"') {
            // A doubled quote counts as a pair only inside quotes: in "a""b" the pair in the
            // middle is skipped and the last quote closes the cell.
            if (style == QuoteStyle::Excel && quoted && i + 1 < text.size() && text[i + 1] == '"') {
                ++i;
            } else {
                quoted = !quoted;
                if (quoted)
                    openedAtCellStart = cellStart;
            }
            cellStart = false;
        } else if (!quoted && IsRecordSeparator(c)) {
            cellStart = true;
        } else if (!quoted) {
            cellStart = false;
        }
    }
    if (!quoted)
        return QuoteEnd::Closed;
    return openedAtCellStart ? QuoteEnd::OpenAtCellStart : QuoteEnd::OpenMidCell;
}

enum class CellGoesOn { Closed, StillOpen, Broken };

// A line read inside an Excel quoted cell: the first lone quote must close the cell before a
// separator or the line end; whatever follows the close is read as usual.
CellGoesOn ScanInsideQuotedCell(std::string_view text)
{
    // Examples: x";y gives Closed, x"y gives Broken, and x";"y gives StillOpen, because a second
    // cell opens after the first one closes.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '"') {
            ++i;
            continue;
        }
        if (i + 1 < text.size() && !IsRecordSeparator(text[i + 1]))
            return CellGoesOn::Broken;
        switch (ScanQuotes(text, i + 1, QuoteStyle::Excel)) {
        case QuoteEnd::Closed:
            return CellGoesOn::Closed;
        case QuoteEnd::OpenAtCellStart:
            return CellGoesOn::StillOpen;
        case QuoteEnd::OpenMidCell:
            return CellGoesOn::Broken;
        }
    }
    return CellGoesOn::StillOpen;
}

} // namespace

RecordReader::RecordReader(std::istream& input, QuoteStyle style)
    : buffer_(input.rdbuf()), style_(style), block_(kBlockBytes)
{
}

bool RecordReader::FillBlock()
{
    // Refills only when the block is used up, since the refill overwrites it; pointers into block_
    // do not survive a call that reads.
    if (at_ < filled_)
        return true;
    at_ = 0;
    const std::streamsize read = buffer_->sgetn(block_.data(), static_cast<std::streamsize>(block_.size()));
    filled_ = read > 0 ? static_cast<std::size_t>(read) : 0;
    return filled_ > 0;
}

void RecordReader::Keep(Line& line, const char* begin, const char* end)
{
    const auto size = static_cast<std::size_t>(end - begin);
    if (line.tooLong)
        return;
    // The bound is inclusive: a line of exactly kMaxRecordBytes is kept, one byte more marks it
    // too long and later pieces are dropped.
    if (line.text.size() + size > kMaxRecordBytes) {
        line.tooLong = true;
        return;
    }
    line.text.append(begin, size);
}

// A line longer than the bound is read to its end but not kept.
bool RecordReader::ReadStreamLine(Line& line)
{
    line.text.clear();
    line.tooLong = false;
    // Checked before the number is given, so a line end at the very end of the input starts no
    // extra line: "a\n" is one line, "a\n\n" is two.
    if (!FillBlock())
        return false;
    line.number = ++lineNumber_;
    while (FillBlock()) {
        const char* begin = block_.data() + at_;
        const char* end = block_.data() + filled_;
        const char* stop = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
        if (!stop)
            stop = end;
        // The CR is sought only before the LF already found, so the earlier of the two ends the
        // line.
        if (const void* cr = std::memchr(begin, '\r', static_cast<std::size_t>(stop - begin)))
            stop = static_cast<const char*>(cr);
        Keep(line, begin, stop);
        at_ = static_cast<std::size_t>(stop - block_.data());
        if (stop == end)
            continue; // the line goes on in the next block, or the input ends with it
        ++at_;
        // The LF of a CR LF pair may be the first byte of the next block. *stop has to be tested
        // first, because FillBlock may overwrite the byte it points to.
        if (*stop == '\r' && FillBlock() && block_[at_] == '\n')
            ++at_;
        break;
    }
    // Swapping with an empty string frees the memory, which clear() would keep.
    if (line.tooLong)
        std::string().swap(line.text);
    return true;
}

bool RecordReader::NextLine(Line& line)
{
    if (givenBack_.empty())
        return ReadStreamLine(line);
    line = std::move(givenBack_.front());
    givenBack_.pop_front();
    return true;
}

bool RecordReader::Next(RawRecord& record)
{
    if (!NextLine(line_))
        return false;
    // The swap hands the record's old buffer to line_, where the next stream read clears and
    // reuses it.
    record.text.swap(line_.text);
    record.firstLine = line_.number;
    record.problem.clear();
    if (line_.tooLong) {
        record.problem = kRecordTooLongText;
        return true;
    }
    if (style_ == QuoteStyle::None || record.text.find('"') == std::string::npos)
        return true;
    const QuoteEnd end = ScanQuotes(record.text, 0, style_);
    if (end == QuoteEnd::Closed)
        return true;
    // The order of the tests matters: ContinueQuotedCell reads ahead, so it runs only for an Excel
    // cell open from its start. When it fails, the record keeps its first line as text.
    if (end == QuoteEnd::OpenMidCell || style_ != QuoteStyle::Excel ||
        !ContinueQuotedCell(record))
        record.problem = kUnclosedQuoteText;
    return true;
}

bool RecordReader::ContinueQuotedCell(RawRecord& record)
{
    std::vector<Line> following;
    std::size_t size = record.text.size();
    CellGoesOn state = CellGoesOn::StillOpen;
    Line line;
    while (state == CellGoesOn::StillOpen && NextLine(line)) {
        // The extra one counts the LF that will join this line to the record.
        size += line.text.size() + 1;
        // A line that is too long arrives with empty text, so its flag has to be tested besides
        // the size.
        const bool tooLong = line.tooLong || size > kMaxRecordBytes;
        state = tooLong ? CellGoesOn::Broken : ScanInsideQuotedCell(line.text);
        following.push_back(std::move(line));
    }
    if (state != CellGoesOn::Closed) {
        for (auto it = following.rbegin(); it != following.rend(); ++it)
            givenBack_.push_front(std::move(*it));
        return false;
    }
    // The record is extended only once the cell is known to close; until then its text is
    // untouched.
    for (const Line& next : following) {
        record.text += '\n';
        record.text += next.text;
    }
    return true;
}

} // namespace Import

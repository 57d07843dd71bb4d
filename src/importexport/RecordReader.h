// Cuts the text of an import file into records, in one pass and with bounded memory, whatever the
// bytes: LF, CR LF and a lone CR each end a line; in Excel's CSV a cell opened with a quote may
// run over line ends, but only while what follows looks like the rest of that cell (the next
// quote is doubled or closes the cell before a separator or the line end). A quote left open any
// other way breaks its line alone, and reading goes on with the next line, so one stray quote
// never swallows the rows after it. A record over 1 MB is broken too and is not kept in memory.
//
// Each line is looked at a bounded number of times, so the time grows with the file's size. The
// input is read in blocks and its lines found with memchr, not a character at a time.
#pragma once

#include <cstddef>
#include <deque>
#include <istream>
#include <string>
#include <vector>

namespace Import {

enum class QuoteStyle {
    None,      // tab-delimited: quotes are ordinary characters
    Backslash, // "Other" CSV: quotes within one line, backslash escapes
    Excel,     // quoted cells may hold line ends and doubled quotes
};

constexpr std::size_t kMaxRecordBytes = 1024 * 1024;

struct RawRecord {
    std::string text;  // the lines of the record joined with LF, without the last line end
    int firstLine = 0; // counted from 1
    std::string problem; // why the record is broken; empty when it is whole
};

class RecordReader {
public:
    // Reads from the stream's position on; the stream must outlive the reader.
    RecordReader(std::istream& input, QuoteStyle style);

    // False at the end of the input. The record's text keeps its room for the next record.
    bool Next(RawRecord& record);

private:
    struct Line {
        std::string text;
        int number = 0;
        bool tooLong = false;
    };

    bool NextLine(Line& line);
    bool ReadStreamLine(Line& line);
    // Adds the bytes to the line, up to the bound.
    static void Keep(Line& line, const char* begin, const char* end);
    // Whether a byte is left to read, reading the next block when the last one is used up.
    bool FillBlock();
    // Continues a record whose first line ended inside an Excel quoted cell; false when the lines
    // that follow do not close it (they are then given back to be read as records of their own).
    bool ContinueQuotedCell(RawRecord& record);

    std::streambuf* buffer_;
    QuoteStyle style_;
    std::vector<char> block_; // the input read ahead: [at_, filled_) is still to be looked at
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
    Line line_; // the record's first line, whose room serves every record
    std::deque<Line> givenBack_;
    int lineNumber_ = 0;
};

} // namespace Import

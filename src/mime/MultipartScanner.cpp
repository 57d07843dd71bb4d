/*
 * Cuts a multipart body into preamble, parts and epilogue in one forward walk from delimiter line
 * to delimiter line. A match found by plain search counts only once it proves to be a whole
 * delimiter line. The results are views and offsets into the body, which must outlive them; the
 * boundary need not.
 */
#include "mime/MultipartScanner.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <string>

namespace {

struct DelimiterLine {
    std::size_t start = std::string_view::npos; // where "--" stands
    std::size_t contentStart = 0;               // the position after the line's line end
    bool closing = false;
};

// Whether the delimiter text at `start` forms a delimiter line; fills `line` when it does.
bool ReadDelimiterLine(std::string_view body, std::size_t start, std::size_t delimiterLength,
                       DelimiterLine& line)
{
    if (start > 0 && body[start - 1] != '\n')
        return false;
    std::size_t after = start + delimiterLength;
    bool closing = body.compare(after, 2, "--") == 0;
    if (!closing) {
        while (after < body.size() && IsBlankOrTab(body[after]))
            ++after;
        // For boundary "b", "--b" with trailing blanks passes and "--bc" does not.
        bool lineEnds =
            after == body.size() || body[after] == '\n' ||
            (body[after] == '\r' && (after + 1 == body.size() || body[after + 1] == '\n'));
        if (!lineEnds)
            return false;
    }
    std::size_t lineEnd = body.find('\n', after);
    line.start = start;
    line.contentStart = lineEnd == std::string_view::npos ? body.size() : lineEnd + 1;
    line.closing = closing;
    return true;
}

DelimiterLine FindDelimiterLine(std::string_view body, std::string_view delimiter, std::size_t from)
{
    DelimiterLine line;
    for (std::size_t found = body.find(delimiter, from); found != std::string_view::npos;
         found = body.find(delimiter, found + 1)) {
        if (ReadDelimiterLine(body, found, delimiter.size(), line))
            return line;
    }
    // No candidate passed, so start is still npos: ReadDelimiterLine writes `line` only on
    // success.
    return line;
}

// The position where the line end before a delimiter line begins.
std::size_t LineBreakBefore(std::string_view body, std::size_t delimiterStart, std::size_t floor)
{
    // The floor matters for adjacent delimiter lines: in "--b\n--b--" the part starts at 4 and so
    // does the next delimiter. Stepping back over the LF would put the end at 3 and make the
    // part's length wrap around.
    std::size_t end = delimiterStart;
    if (end > floor && body[end - 1] == '\n')
        --end;
    if (end > floor && body[end - 1] == '\r')
        --end;
    return end;
}

} // namespace

// For boundary "b", "p\n--b\nA\n--b--\ne" gives preamble "p", one part "A" with end 14, and
// epilogue "e".
MultipartLayout ScanMultipartBody(std::string_view body, std::string_view boundary)
{
    MultipartLayout layout;
    if (boundary.empty())
        return layout;
    std::string delimiter = "--" + std::string(boundary);
    DelimiterLine line = FindDelimiterLine(body, delimiter, 0);
    if (line.start == std::string_view::npos)
        return layout;
    layout.hasDelimiter = true;
    layout.preamble = body.substr(0, LineBreakBefore(body, line.start, 0));
    // The first delimiter line may itself be a closing one; with none after it there are no parts
    // and the rest is epilogue.
    bool closingSeen = line.closing;
    std::size_t partStart = line.contentStart;
    while (true) {
        DelimiterLine next = FindDelimiterLine(body, delimiter, partStart);
        bool found = next.start != std::string_view::npos;
        if (closingSeen && !found) {
            layout.closed = true;
            layout.epilogue = body.substr(std::min(partStart, body.size()));
            return layout;
        }
        std::size_t partEnd = found ? LineBreakBefore(body, next.start, partStart) : body.size();
        MultipartSection section;
        section.text = body.substr(partStart, partEnd - partStart);
        section.blank = IsAllWhiteSpace(section.text);
        section.closes = found && next.closing;
        section.end = found ? next.contentStart : body.size();
        layout.parts.push_back(section);
        // The body ran out before another delimiter line, so the last part reaches its end and
        // `closed` stays false.
        if (!found)
            return layout;
        closingSeen = next.closing;
        partStart = next.contentStart;
    }
}

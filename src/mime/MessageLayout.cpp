/*
 * Finds the border between header and body by walking from line start to line start, and converts
 * line ends by copying the runs between carriage returns. HeaderEnd and BodyStart each repeat the
 * whole walk, so a caller that needs both should use FindHeaderLayout.
 */
#include "mime/MessageLayout.h"

#include <cstring>

HeaderLayout FindHeaderLayout(std::string_view text)
{
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t emptyLineLength = 0;
        if (text[position] == '\n')
            emptyLineLength = 1;
        else if (text[position] == '\r' && position + 1 < text.size() && text[position + 1] == '\n')
            emptyLineLength = 2;
        if (emptyLineLength != 0) {
            // In "A: 1\r\n\r\nx" the empty line starts at 6, so the header ends at 4, before its
            // own CR LF, and the body starts at 8. A text that opens with an empty line has header
            // end 0.
            std::size_t headerEnd = 0;
            if (position > 0)
                headerEnd =
                    (position >= 2 && text[position - 2] == '\r') ? position - 2 : position - 1;
            return {headerEnd, position + emptyLineLength};
        }
        const void* lineEnd = std::memchr(text.data() + position, '\n', text.size() - position);
        if (!lineEnd)
            break;
        position = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - text.data()) + 1;
    }
    return {text.size(), std::string_view::npos};
}

std::size_t HeaderEnd(std::string_view text)
{
    return FindHeaderLayout(text).headerEnd;
}

std::ptrdiff_t BodyStart(std::string_view text)
{
    std::size_t start = FindHeaderLayout(text).bodyStart;
    return start == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(start);
}

void AppendWithLfLineEnds(std::string& target, std::string_view text)
{
    target.reserve(target.size() + text.size());
    std::size_t done = 0;
    while (done < text.size()) {
        const void* found = std::memchr(text.data() + done, '\r', text.size() - done);
        if (!found)
            break;
        auto cr = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        // Only a CR directly before an LF is dropped: "a\r\nb\rc" becomes "a\nb\rc".
        if (cr + 1 < text.size() && text[cr + 1] == '\n') {
            target.append(text.data() + done, cr - done);
            done = cr + 1; // the LF is copied with the next run
        } else {
            target.append(text.data() + done, cr + 1 - done);
            done = cr + 1;
        }
    }
    target.append(text.data() + done, text.size() - done);
}

std::string WithLfLineEnds(std::string_view text)
{
    std::string result;
    AppendWithLfLineEnds(result, text);
    return result;
}

// Where the header of a MIME text ends and its body begins, and the line-end conversion of
// stored bodies. A header ends at its first empty line, whether lines end in LF or CR LF, and
// also when the two are mixed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct HeaderLayout {
    // The header is the text before this position (the line end of its last line excluded).
    std::size_t headerEnd = 0;
    // The first position after the empty line; npos when the text has no empty line.
    std::size_t bodyStart = std::string_view::npos;
};

HeaderLayout FindHeaderLayout(std::string_view text);

// FindHeaderLayout's header end: the text's length when it has no empty line (all header).
std::size_t HeaderEnd(std::string_view text);
// FindHeaderLayout's body start, -1 when the text has no empty line.
std::ptrdiff_t BodyStart(std::string_view text);

// Appends the text with every CR LF made LF.
void AppendWithLfLineEnds(std::string& target, std::string_view text);
std::string WithLfLineEnds(std::string_view text);

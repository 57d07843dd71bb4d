// White space (blank, tab, line feed, vertical tab, form feed, carriage return) and trimming it:
// the one trim family of the program. Plain comparisons, no library search per character: the
// parsers call these for every header line and part.
#pragma once

#include <cstddef>
#include <string_view>

inline bool IsWhiteSpaceChar(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool IsBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// The text without white space at its end.
inline std::string_view TrimWhiteSpaceEnd(std::string_view text)
{
    std::size_t last = text.size();
    while (last > 0 && IsWhiteSpaceChar(text[last - 1]))
        --last;
    return text.substr(0, last);
}

// The text without white space at either end.
inline std::string_view TrimWhiteSpace(std::string_view text)
{
    std::size_t first = 0;
    while (first < text.size() && IsWhiteSpaceChar(text[first]))
        ++first;
    return TrimWhiteSpaceEnd(text.substr(first));
}

// True when the text holds nothing but white space (also when it is empty).
inline bool IsAllWhiteSpace(std::string_view text)
{
    return TrimWhiteSpace(text).empty();
}

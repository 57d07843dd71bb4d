// White space in message text, tested with plain comparisons: the parser calls these for every
// header line, where the generic string searches (a library call per character) cost too much.
#pragma once

#include <string_view>

// Blank, TAB, LF, VT, FF and CR.
inline bool IsWhiteSpaceChar(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool IsBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

inline std::string_view TrimSpace(std::string_view text)
{
    std::size_t first = 0;
    while (first < text.size() && IsWhiteSpaceChar(text[first]))
        ++first;
    std::size_t last = text.size();
    while (last > first && IsWhiteSpaceChar(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

inline std::string_view TrimSpaceEnd(std::string_view text)
{
    std::size_t last = text.size();
    while (last > 0 && IsWhiteSpaceChar(text[last - 1]))
        --last;
    return text.substr(0, last);
}

// True when the text holds nothing but white space.
inline bool IsAllWhiteSpace(std::string_view text)
{
    for (char c : text) {
        if (!IsWhiteSpaceChar(c))
            return false;
    }
    return true;
}

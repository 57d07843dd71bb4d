// Case folding of ASCII letters only: for names that Windows compares without case (INI sections
// and keys, registry keys, charset names), where other bytes must stay as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline char ToLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ToLowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = ToLowerAscii(c);
    return lower;
}

// True when the two texts are equal, ASCII letters compared without regard to case (header
// field names, charset and parameter names). Plain comparisons: parsers call it for every field.
inline bool EqualsNoCaseAscii(std::string_view first, std::string_view second)
{
    if (first.size() != second.size())
        return false;
    for (std::size_t index = 0; index < first.size(); ++index) {
        char a = first[index];
        char b = second[index];
        if (a != b && ToLowerAscii(a) != ToLowerAscii(b))
            return false;
    }
    return true;
}

// True when the text begins with `prefix`, ASCII letters compared without regard to case.
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t index = 0; index < prefix.size(); ++index) {
        if (ToLowerAscii(text[index]) != ToLowerAscii(prefix[index]))
            return false;
    }
    return true;
}

// Trimming white space (blank, tab, line feed, vertical tab, form feed, carriage return).
#pragma once

#include <string_view>

inline constexpr std::string_view kWhiteSpaceChars = " \t\n\v\f\r";

// The text without white space at either end.
inline std::string_view TrimWhiteSpace(std::string_view text)
{
    std::size_t first = text.find_first_not_of(kWhiteSpaceChars);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(kWhiteSpaceChars);
    return text.substr(first, last - first + 1);
}

// The text without white space at its end.
inline std::string_view TrimWhiteSpaceEnd(std::string_view text)
{
    std::size_t last = text.find_last_not_of(kWhiteSpaceChars);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

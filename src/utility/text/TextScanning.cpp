/*
 * Walks through a text by byte offsets, each reader checking its start with IsReadablePosition
 * before it touches a character. ReadInteger builds on SkipDigits, while the two token readers
 * look for their closing character themselves. A reported end may equal the text's length, which
 * is a valid result but no valid start, so the next reader then returns false. A failed call
 * leaves its outputs alone, except that an unclosed quoted string still sets the end.
 */
#include "utility/text/TextScanning.h"

#include <climits>

namespace {

bool IsReadablePosition(std::string_view text, std::ptrdiff_t position)
{
    return position >= 0 && static_cast<std::size_t>(position) < text.size();
}

} // namespace

bool IsBlankChar(char c)
{
    return c == '\t' || c == '\n' || c == ' ';
}

bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

bool SkipBlanks(std::string_view text, std::ptrdiff_t position, std::ptrdiff_t* next)
{
    if (!IsReadablePosition(text, position) || !next)
        return false;
    auto end = static_cast<std::ptrdiff_t>(text.size());
    while (position < end && IsBlankChar(text[static_cast<std::size_t>(position)]))
        ++position;
    *next = position;
    return true;
}

bool SkipDigits(std::string_view text, std::ptrdiff_t position, std::ptrdiff_t* end)
{
    if (!IsReadablePosition(text, position) || !end ||
        !IsDigitChar(text[static_cast<std::size_t>(position)]))
        return false;
    auto textEnd = static_cast<std::ptrdiff_t>(text.size());
    while (position < textEnd && IsDigitChar(text[static_cast<std::size_t>(position)]))
        ++position;
    *end = position;
    return true;
}

bool ReadInteger(std::string_view text, std::ptrdiff_t position, std::ptrdiff_t* end, int* value)
{
    std::ptrdiff_t digitsEnd;
    if (!end || !SkipDigits(text, position, &digitsEnd))
        return false;
    *end = digitsEnd;
    if (value) {
        long long number = 0;
        // Stopping once the number passes INT_MAX keeps the long long from overflowing on a long
        // run. With a 32-bit int, "99999999999" stops after ten digits and gives INT_MAX, while
        // the end still lies behind all eleven.
        for (std::ptrdiff_t index = position; index < digitsEnd && number <= INT_MAX; ++index)
            number = number * 10 + (text[static_cast<std::size_t>(index)] - '0');
        *value = number > INT_MAX ? INT_MAX : static_cast<int>(number);
    }
    return true;
}

bool ReadDelimitedToken(std::string_view text, std::ptrdiff_t position, std::string_view opening,
                        std::string_view closing, std::ptrdiff_t* end, std::string* token)
{
    if (!IsReadablePosition(text, position) || !end)
        return false;
    auto start = static_cast<std::size_t>(position);
    if (opening.find(text[start]) == std::string_view::npos)
        return false;
    // The search starts behind the opening character, so one character may serve as both opening
    // and closing. For "<a>b" at 0, `close` is 2, the token "a" and the end 3.
    std::size_t close =
        closing.empty() ? std::string_view::npos : text.find_first_of(closing, start + 1);
    if (close == std::string_view::npos)
        return false;
    *end = static_cast<std::ptrdiff_t>(close + 1);
    if (token)
        token->assign(text.substr(start + 1, close - start - 1));
    return true;
}

bool ReadQuotedString(std::string_view text, std::ptrdiff_t position, std::ptrdiff_t* end,
                      std::string* token)
{
    if (!IsReadablePosition(text, position) || !end)
        return false;
    auto start = static_cast<std::size_t>(position);
    char quote = text[start];
    if (quote != '"' && quote != '\'')
        return false;
    for (std::size_t index = start + 1; index < text.size(); ++index) {
        if (text[index] == '\\') {
            // Jumps over the escaped character, so it cannot close the string. A backslash at the
            // very end of the text pushes the index past it, and the string counts as unclosed.
            ++index;
        } else if (text[index] == quote) {
            *end = static_cast<std::ptrdiff_t>(index + 1);
            if (token)
                token->assign(text.substr(start + 1, index - start - 1));
            return true;
        }
    }
    // Reached only without a closing quote; a line feed inside a closed string is part of the
    // token. For an apostrophe, "ab", a line feed and "cd", the end is 3, where a caller can
    // resume.
    std::size_t lineEnd = text.find('\n', start);
    *end = static_cast<std::ptrdiff_t>(lineEnd == std::string_view::npos ? text.size() : lineEnd);
    return false;
}

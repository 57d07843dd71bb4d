/*
 * Converts between values as the program uses them and the single-line form in an INI file.
 * Escaping and unescaping are exact inverses for text that was escaped here; number parsing works
 * separately, on the raw stored text.
 */
#include "utility/settings/IniText.h"

#include <algorithm>
#include <charconv>
#include <limits>

std::string EscapeIniText(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string UnescapeIniText(std::string_view stored)
{
    std::string text;
    text.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        char c = stored[i];
        if (c != '\\') {
            text += c;
            continue;
        }
        // Steps to the character after the backslash, so a stored \\n gives a backslash and the
        // letter n, not a line feed.
        if (++i == stored.size())
            break;
        switch (stored[i]) {
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        default:
            text += stored[i];
        }
    }
    return text;
}

std::optional<std::int32_t> ParseIniNumber(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    unsigned long long magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // No digit was read, as for "abc", "--5" or "0xg". A bare "0x" is too short for the prefix
    // test and parses as decimal 0.
    if (end == text.data())
        return std::nullopt;
    constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
    constexpr long long kMin = std::numeric_limits<std::int32_t>::min();
    // One above the maximum passes so that -2147483648 can be formed; a positive 2147483648 is
    // brought down to 2147483647 by the clamp below. Larger magnitudes return here, before the
    // cast to a signed type.
    if (error == std::errc::result_out_of_range ||
        magnitude > static_cast<unsigned long long>(kMax) + 1)
        return negative ? kMin : kMax;
    long long value =
        negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return static_cast<std::int32_t>(std::clamp(value, kMin, kMax));
}

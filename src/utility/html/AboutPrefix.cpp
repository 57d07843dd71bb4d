/*
 * Cuts the prefix from a link target and decodes percent escapes in one pass from left to right.
 */
#include "utility/html/AboutPrefix.h"

#include "utility/text/HexDigit.h"

std::string UrlUnescape(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '%' && index + 2 < text.size()) {
            int high = HexDigitValue(text[index + 1]);
            int low = HexDigitValue(text[index + 2]);
            int value = high * 16 + low;
            // "%41" gives 4 * 16 + 1 = 65, "A". When the test fails only the "%" is copied and the
            // scan resumes right after it, so "%%41" becomes "%A".
            if (high >= 0 && low >= 0 && value != 0) {
                result += static_cast<char>(value);
                index += 2;
                continue;
            }
        }
        result += text[index];
    }
    return result;
}

std::string StripAboutPrefix(std::string_view target)
{
    constexpr std::string_view kAbout = "about:";
    constexpr std::string_view kAboutBlank = "about:blank";
    if (!target.starts_with(kAbout))
        return std::string(target);
    // The longer prefix goes first, or "about:blank#top" would leave "blank#top".
    target.remove_prefix(target.starts_with(kAboutBlank) ? kAboutBlank.size() : kAbout.size());
    return UrlUnescape(target);
}

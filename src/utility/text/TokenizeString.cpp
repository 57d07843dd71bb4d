/*
 * Splits a text in one pass, copying each stretch between delimiters into a string of its own. The
 * kind of delimiters decides the step: with ASCII ones the text is walked byte by byte, otherwise
 * character by character, so that a multibyte delimiter is compared as a whole. An empty delimiter
 * set counts as ASCII and matches nothing, which leaves a non-empty text as a single token.
 */
#include "utility/text/TokenizeString.h"

#include "utility/text/Utf8.h"


namespace Utility {

namespace {

// The length of the delimiter character at `position`, 0 when it is none.
std::size_t DelimiterLengthAt(std::string_view text, std::size_t position,
                              std::string_view delimiters, bool asciiDelimiters)
{
    if (asciiDelimiters)
        return delimiters.find(text[position]) != std::string_view::npos ? 1 : 0;
    std::size_t end = position;
    ReadUtf8Char(text, end);
    // Characters are compared by their bytes, not by code point, so two different invalid
    // sequences stay different although both read as U+FFFD.
    std::string_view character = text.substr(position, end - position);
    for (std::size_t cursor = 0; cursor < delimiters.size();) {
        std::size_t start = cursor;
        ReadUtf8Char(delimiters, cursor);
        if (delimiters.substr(start, cursor - start) == character)
            return character.size();
    }
    return 0;
}

} // namespace

std::vector<std::string> TokenizeString(std::string_view text, std::string_view delimiters)
{
    // ASCII delimiters never match inside a multibyte UTF-8 character, so bytes suffice.
    bool asciiDelimiters = IsAsciiText(delimiters);
    std::vector<std::string> tokens;
    std::size_t tokenStart = 0;
    std::size_t position = 0;
    auto endToken = [&](std::size_t end) {
        // Drops empty stretches. In "a,,b" the second comma ends a token at 2 that also starts at
        // 2, so only "a" and "b" are kept.
        if (end > tokenStart)
            tokens.emplace_back(text.substr(tokenStart, end - tokenStart));
    };
    while (position < text.size()) {
        std::size_t length = DelimiterLengthAt(text, position, delimiters, asciiDelimiters);
        if (length == 0) {
            if (asciiDelimiters)
                ++position;
            else
                ReadUtf8Char(text, position);
            continue;
        }
        endToken(position);
        position += length;
        tokenStart = position;
    }
    // The last token has no delimiter behind it to end it.
    endToken(text.size());
    return tokens;
}

} // namespace Utility

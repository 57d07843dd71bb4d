/*
 * Prepares outside text for display by walking it character by character and replacing what would
 * mislead a reader. One form escapes invisible characters and bad bytes to give a single line; the
 * others keep the line structure and name only the direction characters. A byte that is not UTF-8
 * is stepped over singly, so that a valid character behind it is still recognised.
 */
#include "utility/text/PrintableText.h"

#include "utility/text/InvisibleCharacters.h"
#include "utility/text/Utf8.h"

#include <cstdio>

namespace {

void AppendEscaped(std::string& line, char byte)
{
    char escaped[8];
    // Where char is signed, 0xE9 would be passed as a negative int and print as FFFFFFE9 without
    // the cast.
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(byte));
    line += escaped;
}

bool IsDirectionCharacter(char32_t character)
{
    return ClassifyInvisible(character) == InvisibleKind::Direction;
}

std::string DirectionName(char32_t character)
{
    return "<" + CodePointName(character) + ">";
}

} // namespace

std::string PrintableLine(std::string_view text, std::size_t maxBytes)
{
    std::string line;
    std::size_t position = 0;
    while (position < text.size()) {
        // The limit counts bytes of the input, not of the escaped line, and is tested only between
        // characters, so none is split: "aéb" with a limit of 2 gives "aé...".
        if (position >= maxBytes) {
            line += "...";
            break;
        }
        const std::size_t start = position;
        char32_t character = 0;
        if (!TryReadUtf8Char(text, position, character)) {
            // Escaped one byte at a time: what follows a bad byte may read again.
            position = start + 1;
            AppendEscaped(line, text[start]);
        } else if (ClassifyInvisible(character) != InvisibleKind::None) {
            // U+202E, for example, becomes "\xE2\x80\xAE".
            for (std::size_t at = start; at < position; ++at)
                AppendEscaped(line, text[at]);
        } else {
            line.append(text.substr(start, position - start));
        }
    }
    return line;
}

std::string ShownText(std::string_view text, ShownTextBound bound, bool* cut)
{
    std::string shown;
    std::size_t characters = 0;
    std::size_t lines = 1;
    std::size_t position = 0;
    bool wasCut = false;
    while (position < text.size() && !wasCut) {
        const std::size_t start = position;
        char32_t character = 0;
        const bool valid = TryReadUtf8Char(text, position, character);
        if (!valid)
            position = start + 1; // the display shows a replacement for the byte
        // A line feed that closes the last allowed line cuts the text only when something follows
        // it. With a bound of one line "a\nb" gives "a" and the ellipsis, while "a\n" comes back
        // whole.
        const bool lastLineEnds = character == '\n' && lines == bound.lines;
        // The loop runs only while text is left, so a full count here means at least one character
        // too many; a text of exactly the bound is not cut. A direction character counts as one,
        // however long its name.
        wasCut = characters == bound.characters || (lastLineEnds && position < text.size());
        if (wasCut)
            shown += "\u2026";
        else if (valid && IsDirectionCharacter(character))
            shown += DirectionName(character);
        else
            shown.append(text.substr(start, position - start));
        lines += character == '\n' ? 1 : 0;
        ++characters;
    }
    if (cut)
        *cut = wasCut;
    return shown;
}

// The direction characters lie at U+061C and above, whose UTF-8 starts with 0xD8 or higher: a
// report of a million members passes over most of its texts (ASCII, Latin letters) at once.
bool HoldsDirectionCharacters(std::string_view text)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and never
    // reach 0xD8.
    const auto mayStartOne = [](char byte) { return static_cast<unsigned char>(byte) >= 0xD8; };
    for (std::size_t position = 0; position < text.size();) {
        if (!mayStartOne(text[position])) {
            ++position;
            continue;
        }
        char32_t character = 0;
        const std::size_t start = position;
        if (!TryReadUtf8Char(text, position, character))
            position = start + 1;
        else if (IsDirectionCharacter(character))
            return true;
    }
    return false;
}

std::string ShownWholeText(std::string_view text)
{
    // A text without direction characters is copied whole, which spares it the rebuilding below.
    if (!HoldsDirectionCharacters(text))
        return std::string(text);
    std::string shown;
    for (std::size_t position = 0; position < text.size();) {
        const std::size_t start = position;
        char32_t character = 0;
        if (!TryReadUtf8Char(text, position, character)) {
            position = start + 1; // the display shows a replacement for the byte
        } else if (IsDirectionCharacter(character)) {
            shown += DirectionName(character);
            continue;
        }
        shown.append(text.substr(start, position - start));
    }
    return shown;
}

/*
 * Finds one text inside another, either byte for byte or with case ignored, and can demand that
 * the hit stands as a whole word. For searches without case, the search text is folded once into a
 * row of code points, and the searched text is folded character by character while it is compared,
 * so no lowered copy of it is built. Both ways of searching report a hit as a byte position and a
 * byte length, and the whole-word test uses these to look at the characters on both sides of each
 * edge. The code keeps no state.
 */
#include "utility/text/TextSearch.h"

#include "utility/text/UnicodeCase.h"
#include "utility/text/Utf8.h"

#include <optional>
#include <string>

namespace {

// A hit in bytes of the searched text. The length can differ from that of the search text when
// case is ignored, since the two cases of a letter may take different numbers of UTF-8 bytes: the
// Kelvin sign has three, the "k" it lowers to has one.
struct Occurrence {
    std::size_t position;
    std::size_t length;
};

// A character for comparing: its lower-case code point, or for a byte that is no UTF-8 the
// byte itself lifted above the Unicode range, so that it equals only the same byte.
char32_t FoldedCharAt(std::string_view text, std::size_t& position)
{
    auto byte = static_cast<unsigned char>(text[position]);
    if (byte < 0x80) {
        ++position;
        return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
    }
    std::size_t start = position;
    char32_t character;
    // The lifted value below keeps a lone byte 0xE4 from equalling the letter U+00E4.
    if (TryReadUtf8Char(text, position, character))
        return LowerCaseChar(character);
    // A failed read may have moved past several bytes. Going back to one byte after the start
    // gives each byte its own value: a cut-off E2 82 yields 0x1100E2, then 0x110082.
    position = start + 1;
    return 0x110000 + byte;
}

std::u32string FoldedChars(std::string_view text)
{
    std::u32string folded;
    for (std::size_t position = 0; position < text.size();)
        folded.push_back(FoldedCharAt(text, position));
    return folded;
}

// The length of the text at `position` that matches the folded search characters, if it does.
std::optional<std::size_t> MatchFoldedAt(std::string_view text, std::size_t position,
                                         const std::u32string& folded)
{
    std::size_t cursor = position;
    // No characters to look for means a match of length 0, which is how an empty search text
    // matches at the start position.
    for (char32_t wanted : folded) {
        if (cursor >= text.size() || FoldedCharAt(text, cursor) != wanted)
            return std::nullopt;
    }
    return cursor - position;
}

std::optional<Occurrence> FindFolded(std::string_view text, const std::u32string& folded,
                                     std::size_t start)
{
    for (std::size_t position = start; position < text.size();) {
        if (auto length = MatchFoldedAt(text, position, folded))
            return Occurrence{position, *length};
        // Called only to step on by one whole character, so that a try does not begin inside a
        // valid multibyte character.
        FoldedCharAt(text, position);
    }
    return std::nullopt;
}

std::optional<Occurrence> FindExact(std::string_view text, std::string_view word, std::size_t start)
{
    std::size_t position = text.find(word, start);
    if (position == std::string_view::npos)
        return std::nullopt;
    return Occurrence{position, word.size()};
}

// The character that starts at `position` is a letter or digit.
bool LetterOrDigitAt(std::string_view text, std::size_t position)
{
    char32_t character;
    return TryReadUtf8Char(text, position, character) && IsLetterOrDigitChar(character);
}

// The character that ends just before `end` is a letter or digit.
bool LetterOrDigitBefore(std::string_view text, std::size_t end)
{
    // `end` must be above 0; IsWholeWord checks this first. The loop steps back over at most three
    // continuation bytes, as a UTF-8 character has no more than four bytes.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    char32_t character;
    std::size_t position = start;
    // The character must end exactly at `end`. For "a" followed by a stray 0x80 the read stops one
    // byte short, and the stray byte does not count as a letter.
    bool read = TryReadUtf8Char(text, position, character) && position == end;
    return read && IsLetterOrDigitChar(character);
}

bool IsWholeWord(std::string_view text, const Occurrence& found)
{
    std::size_t end = found.position + found.length;
    // An edge is glued only when there is a letter or digit on both sides of it. "cat" in "concat"
    // is glued to the "n", but "+1" in "a+1" is not glued, because "+" is no letter.
    bool gluedBefore = found.position > 0 && LetterOrDigitBefore(text, found.position) &&
                       LetterOrDigitAt(text, found.position);
    bool gluedAfter =
        end < text.size() && LetterOrDigitAt(text, end) && LetterOrDigitBefore(text, end);
    return !gluedBefore && !gluedAfter;
}

} // namespace

std::ptrdiff_t FindNoCase(std::string_view text, std::string_view searchText, std::ptrdiff_t start)
{
    if (start < 0 || static_cast<std::size_t>(start) >= text.size())
        return -1;
    auto found = FindFolded(text, FoldedChars(searchText), static_cast<std::size_t>(start));
    return found ? static_cast<std::ptrdiff_t>(found->position) : -1;
}

std::ptrdiff_t FindWholeWord(std::string_view text, std::string_view word, bool ignoreCase)
{
    if (word.empty())
        return -1;
    std::u32string folded = ignoreCase ? FoldedChars(word) : std::u32string();
    for (std::size_t start = 0; start < text.size();) {
        auto found = ignoreCase ? FindFolded(text, folded, start) : FindExact(text, word, start);
        if (!found)
            return -1;
        if (IsWholeWord(text, *found))
            return static_cast<std::ptrdiff_t>(found->position);
        // Goes on one byte after the rejected hit, not after its end, since hits may overlap. For
        // "a-a" in "ba-a-a" the hit at 1 is glued to the "b"; the search from 2 then finds the
        // good one at 3.
        start = found->position + 1;
    }
    return -1;
}

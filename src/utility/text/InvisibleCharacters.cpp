/*
 * Sorts characters into kinds of invisibility by looking them up in fixed tables of code point
 * ranges, and writes a code point as text. The classifier and the list of direction characters
 * read the same table, so a change there reaches both.
 */
#include "utility/text/InvisibleCharacters.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Both ends belong to the range; a single character has the same value twice.
struct Range {
    char32_t first;
    char32_t last;
};

constexpr Range kSeparators[] = {
    {0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029},
    {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

constexpr Range kDirectionMarks[] = {
    {0x061C, 0x061C}, {0x200E, 0x200F}, {0x202A, 0x202E}, {0x2066, 0x2069},
};

// General category Cf without the direction marks.
constexpr Range kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200D},
    {0x2060, 0x2064},   {0x206A, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

template <std::size_t N> bool IsIn(const Range (&ranges)[N], char32_t character)
{
    return std::any_of(std::begin(ranges), std::end(ranges), [character](const Range& range) {
        return character >= range.first && character <= range.last;
    });
}

} // namespace

InvisibleKind ClassifyInvisible(char32_t character)
{
    if (character < 0x20 || (character >= 0x7F && character < 0xA0))
        return InvisibleKind::Control;
    // Printable ASCII and the blank end here, before the tables are searched.
    if (character < 0xA0)
        return InvisibleKind::None;
    if (IsIn(kSeparators, character))
        return InvisibleKind::Separator;
    if (IsIn(kDirectionMarks, character))
        return InvisibleKind::Direction;
    if (IsIn(kFormatCharacters, character))
        return InvisibleKind::Format;
    return InvisibleKind::None;
}

std::vector<char32_t> DirectionCharacters()
{
    std::vector<char32_t> characters;
    for (const Range& range : kDirectionMarks)
        for (char32_t character = range.first; character <= range.last; ++character)
            characters.push_back(character);
    return characters;
}

std::string CodePointName(char32_t character)
{
    char name[16];
    // Four digits are the minimum, not the limit. Even eight hex digits with "U+" and the closing
    // zero take 11 bytes, so the buffer holds every value.
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return name;
}

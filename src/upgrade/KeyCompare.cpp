/*
 * Orders two UTF-8 texts by walking both in step and comparing one lower-cased character at a
 * time, so no folded copies are built.
 */
#include "upgrade/KeyCompare.h"

#include "utility/text/UnicodeCase.h"
#include "utility/text/Utf8.h"

namespace Upgrade {

namespace {

// The next character lower-cased; a byte that starts no valid sequence stands for itself.
char32_t NextFolded(std::string_view text, std::size_t& position)
{
    std::size_t start = position;
    char32_t character = 0;
    if (!TryReadUtf8Char(text, position, character)) {
        // Counting from start moves on exactly one byte, whatever the failed read did to position,
        // so the caller's loop ends.
        position = start + 1;
        character = static_cast<unsigned char>(text[start]);
    }
    return LowerCaseChar(character);
}

} // namespace

int CompareNoCase(std::string_view first, std::string_view second)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < first.size() && j < second.size()) {
        char32_t a = NextFolded(first, i);
        char32_t b = NextFolded(second, j);
        if (a != b)
            return a < b ? -1 : 1;
    }
    // With equal beginnings the longer text sorts last: "Anna" against "ann" gives 1.
    if (i < first.size())
        return 1;
    return j < second.size() ? -1 : 0;
}

} // namespace Upgrade

#include "utility/text/MarkStandIns.h"

#include "utility/text/InvisibleCharacters.h"
#include "utility/text/Utf8.h"

#include <utility>

namespace {

// Supplementary private use area B: its characters mean nothing outside the program that uses
// them, and no font of a desktop draws them, so the box's own font of names does. The direction
// characters all lie below U+10000, so a stand-in keeps the code point in its low bits.
constexpr char32_t kStandInBase = 0x100000;

// The text with each character that `replace` gives another for (0: none) replaced. The
// characters concerned all start with a byte of 0xD8 or above in UTF-8, so most of a text is
// passed over byte by byte; bytes that are not UTF-8 stay as they are, and a text without any of
// those characters is given back as it came.
template <typename Replace> std::string Replaced(std::string text, Replace replace)
{
    std::string result;
    bool replacedAny = false;
    std::size_t copied = 0;
    for (std::size_t position = 0; position < text.size();) {
        if (static_cast<unsigned char>(text[position]) < 0xD8) {
            ++position;
            continue;
        }
        const std::size_t start = position;
        char32_t character = 0;
        if (!TryReadUtf8Char(text, position, character)) {
            position = start + 1;
            continue;
        }
        if (const char32_t other = replace(character)) {
            if (!replacedAny)
                result.reserve(text.size() + text.size() / 8);
            replacedAny = true;
            result.append(text, copied, start - copied);
            AppendUtf8(result, other);
            copied = position;
        }
    }
    if (!replacedAny)
        return text;
    result.append(text, copied);
    return result;
}

} // namespace

char32_t MarkStandIn(char32_t mark)
{
    return ClassifyInvisible(mark) == InvisibleKind::Direction ? kStandInBase + mark : 0;
}

char32_t MarkOfStandIn(char32_t character)
{
    if (character < kStandInBase || character >= kStandInBase + 0x10000)
        return 0;
    const char32_t mark = character - kStandInBase;
    return MarkStandIn(mark) ? mark : 0;
}

std::string WithMarkStandIns(std::string text)
{
    return Replaced(std::move(text), MarkStandIn);
}

std::string WithoutMarkStandIns(std::string boxText)
{
    return Replaced(std::move(boxText), MarkOfStandIn);
}

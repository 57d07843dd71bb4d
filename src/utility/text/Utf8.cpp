/*
 * Decodes, checks and repairs UTF-8 and converts it to and from UTF-16 and UTF-32. Decoding rests
 * on one strict reader, which tells failure apart from a character and moves on by at least one
 * byte either way, so the loops over a text come to an end. Its callers decide what a failure
 * means: the checker stops, the repair and the conversions put in U+FFFD. Encoding to UTF-8 goes
 * through one append function that replaces what cannot be encoded. The only shared state is the
 * flag that limits the log to one warning.
 */
#include "utility/text/Utf8.h"
#include "utility/log/Log.h"

#include <atomic>

namespace {

std::atomic<bool> substitutionNoted{false};

// The atomic exchange lets exactly one caller see false, so the warning is written once per
// process even when several threads substitute at the same time.
void NoteSubstitution()
{
    if (!substitutionNoted.exchange(true))
        WriteLog(LogLevel::Warning, "%s", "Invalid UTF-8 or UTF-16 was read; the bytes that could not be read were replaced by U+FFFD. Further replacements are not logged.");
}

// The range the second byte of a sequence must lie in, by lead byte (Unicode table 3-7); the
// third and fourth bytes are always 0x80-0xBF.
struct LeadRule {
    // Bytes in the whole sequence, lead byte included; 0 marks a byte that cannot start a
    // multibyte character.
    int length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

// The narrowed second-byte ranges refuse bad values before they are decoded: after E0 and F0 they
// exclude overlong forms, after ED the surrogates, after F4 values above U+10FFFF. C0 and C1 could
// only begin overlong forms and get length 0.
LeadRule RuleFor(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF};
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    // Must be tested before the E1 to EF range below, which would let surrogates through.
    if (lead == 0xED)
        return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {3, 0x80, 0xBF};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4, 0x80, 0xBF};
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

bool IsSurrogate(char32_t character)
{
    return character >= 0xD800 && character <= 0xDFFF;
}

// Characters from U+10000 on become a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper
// bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
void AppendUtf16(std::u16string& text, char32_t character)
{
    if (character < 0x10000) {
        text.push_back(static_cast<char16_t>(character));
        return;
    }
    character -= 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (character >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (character & 0x3FF)));
}

} // namespace

bool TryReadUtf8Char(std::string_view text, std::size_t& position, char32_t& character)
{
    auto lead = static_cast<unsigned char>(text[position]);
    if (lead < 0x80) {
        character = lead;
        ++position;
        return true;
    }
    LeadRule rule = RuleFor(lead);
    if (rule.length == 0) {
        ++position;
        return false;
    }
    // Keeps the payload bits of the lead byte: five for a length of 2, four for 3, three for 4. E2
    // 82 AC starts with 0x2, grows to 0x82 and ends as 0x20AC.
    char32_t value = lead & (0xFF >> (rule.length + 1));
    std::size_t next = position + 1;
    for (int index = 1; index < rule.length; ++index, ++next) {
        unsigned char low = index == 1 ? rule.secondLow : 0x80;
        unsigned char high = index == 1 ? rule.secondHigh : 0xBF;
        if (next >= text.size())
            break;
        auto byte = static_cast<unsigned char>(text[next]);
        // The offending byte is not consumed, as it may start the next character. In E2 82 41 the
        // read fails after two bytes and the "A" is read next.
        if (byte < low || byte > high)
            break;
        value = (value << 6) | (byte & 0x3F);
    }
    bool complete = next - position == static_cast<std::size_t>(rule.length);
    position = next;
    // On failure `character` is left as it was, so callers must not use it unless the result is
    // true.
    if (complete)
        character = value;
    return complete;
}

char32_t ReadUtf8Char(std::string_view text, std::size_t& position)
{
    char32_t character;
    return TryReadUtf8Char(text, position, character) ? character : kReplacementChar;
}

void AppendUtf8(std::string& text, char32_t character)
{
    // Replaced silently here; the conversions that call this note the substitution themselves.
    if (IsSurrogate(character) || character > 0x10FFFF)
        character = kReplacementChar;
    if (character < 0x80) {
        text.push_back(static_cast<char>(character));
    } else if (character < 0x800) {
        // The upper bits go into the lead byte, six bits into each continuation byte: U+00E4 gives
        // 0xC0 | 3 and 0x80 | 0x24, that is C3 A4.
        text.push_back(static_cast<char>(0xC0 | (character >> 6)));
        text.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else if (character < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (character >> 12)));
        text.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (character >> 18)));
        text.push_back(static_cast<char>(0x80 | ((character >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    }
}

bool IsValidUtf8(std::string_view text)
{
    std::size_t position = 0;
    char32_t character;
    while (position < text.size()) {
        if (static_cast<unsigned char>(text[position]) < 0x80) {
            ++position;
            continue;
        }
        if (!TryReadUtf8Char(text, position, character))
            return false;
    }
    return true;
}

std::string RepairUtf8(std::string_view text)
{
    if (IsValidUtf8(text))
        return std::string(text);
    NoteSubstitution();
    std::string repaired;
    // A replacement takes three bytes and may stand for a single one, so the result can outgrow
    // the input; the spare room covers a few of these.
    repaired.reserve(text.size() + 8);
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t start = position;
        char32_t character;
        if (TryReadUtf8Char(text, position, character))
            repaired.append(text.substr(start, position - start));
        else
            repaired.append(kReplacementCharUtf8);
    }
    return repaired;
}

namespace {

// Calls `emit` with each character of the text, U+FFFD for every sequence that is not UTF-8.
template <typename Emit>
void ForEachUtf8Char(std::string_view text, Emit&& emit)
{
    std::size_t position = 0;
    while (position < text.size()) {
        char32_t character;
        if (!TryReadUtf8Char(text, position, character)) {
            NoteSubstitution();
            character = kReplacementChar;
        }
        emit(character);
    }
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string wide;
    // Enough for the whole result: no character takes more UTF-16 units than it had UTF-8 bytes,
    // and each replaced sequence had at least one byte.
    wide.reserve(text.size());
    ForEachUtf8Char(text, [&](char32_t character) { AppendUtf16(wide, character); });
    return wide;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        char32_t unit = text[index];
        bool high = unit >= 0xD800 && unit <= 0xDBFF;
        // A pair needs a high surrogate with a low one right after it; a high surrogate at the end
        // of the text or a low one on its own falls through as unpaired.
        bool pairFollows = high && index + 1 < text.size() && text[index + 1] >= 0xDC00 &&
                           text[index + 1] <= 0xDFFF;
        if (pairFollows) {
            // Consumes the second unit in addition to the loop's own step. D83D DE00 gives 0x10000
            // + 0xF400 + 0x200, which is U+1F600.
            char32_t low = text[++index];
            AppendUtf8(narrow, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            continue;
        }
        if (IsSurrogate(unit))
            NoteSubstitution();
        AppendUtf8(narrow, unit);
    }
    return narrow;
}

std::u32string Utf8ToUtf32(std::string_view text)
{
    std::u32string wide;
    wide.reserve(text.size());
    ForEachUtf8Char(text, [&](char32_t character) { wide.push_back(character); });
    return wide;
}

std::string Utf32ToUtf8(std::u32string_view text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (char32_t character : text) {
        if (IsSurrogate(character) || character > 0x10FFFF)
            NoteSubstitution();
        AppendUtf8(narrow, character);
    }
    return narrow;
}

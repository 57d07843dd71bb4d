// UTF-8, the form of every text in memory, and its conversions to UTF-16 and UTF-32.
//
// Readers never fail: a byte sequence that is not UTF-8 (stray continuation bytes, truncated or
// overlong sequences, surrogates, values above U+10FFFF) is read as U+FFFD, one per maximal
// invalid subpart as Unicode recommends, so a non-empty input never gives an empty result.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The character that stands in for bytes or units that cannot be read.
inline constexpr char32_t kReplacementChar = U'\uFFFD';
inline constexpr std::string_view kReplacementCharUtf8 = "\xEF\xBF\xBD";

// Reads the character at `position` and moves `position` past it. An invalid sequence gives
// kReplacementChar and moves past its maximal subpart (at least one byte). `position` must be
// below text.size().
char32_t ReadUtf8Char(std::string_view text, std::size_t& position);

// Like ReadUtf8Char, but reports an invalid sequence as false instead of a replacement.
bool TryReadUtf8Char(std::string_view text, std::size_t& position, char32_t& character);

// Appends the UTF-8 form of a character; surrogates and values above U+10FFFF append U+FFFD.
void AppendUtf8(std::string& text, char32_t character);

bool IsValidUtf8(std::string_view text);

// Every byte is below 0x80.
inline bool IsAsciiText(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// The text unchanged when it is valid UTF-8, else with every invalid sequence replaced by U+FFFD.
std::string RepairUtf8(std::string_view text);

std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u32string Utf8ToUtf32(std::string_view text);
std::string Utf32ToUtf8(std::u32string_view text);

// The program's narrow texts (UTF-8) as UTF-16 and back, for interfaces that take UTF-16.
inline std::u16string AnsiToWide(std::string_view text)
{
    return Utf8ToUtf16(text);
}
inline std::string WideToAnsi(std::u16string_view text)
{
    return Utf16ToUtf8(text);
}

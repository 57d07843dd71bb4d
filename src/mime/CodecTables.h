// The digit tables the transfer-encoding coders share.
#pragma once

#include <array>
#include <string_view>

namespace codec_tables {

// The value of a byte that is no digit of the table.
inline constexpr unsigned char kNoDigit = 127;

// Upper-case digits indexed by a four-bit value: the byte 0xE9 is written as "E9" from the indexes
// 14 and 9.
inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";
inline constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr char kBase64Fill = '=';

constexpr std::array<unsigned char, 256> MakeHexValues()
{
    std::array<unsigned char, 256> values{};
    values.fill(kNoDigit);
    for (int digit = 0; digit < 10; ++digit)
        values['0' + digit] = static_cast<unsigned char>(digit);
    for (int digit = 0; digit < 6; ++digit) {
        // 'B' and 'b' both give 11, so either case can be looked up.
        values['A' + digit] = static_cast<unsigned char>(10 + digit);
        values['a' + digit] = static_cast<unsigned char>(10 + digit);
    }
    return values;
}

// Derived from kBase64Alphabet, so the two cannot disagree. "=" keeps kNoDigit, so a decoder has
// to test for fill itself. As 127 has bit 64 set, several values ORed together stay below 64 only
// when each is a digit.
constexpr std::array<unsigned char, 256> MakeBase64Values()
{
    std::array<unsigned char, 256> values{};
    values.fill(kNoDigit);
    for (std::size_t index = 0; index < kBase64Alphabet.size(); ++index)
        values[static_cast<unsigned char>(kBase64Alphabet[index])] =
            static_cast<unsigned char>(index);
    return values;
}

inline constexpr std::array<unsigned char, 256> kHexValues = MakeHexValues();
inline constexpr std::array<unsigned char, 256> kBase64Values = MakeBase64Values();

} // namespace codec_tables

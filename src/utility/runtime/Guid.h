// New GUIDs (random, version 4) as texts and as unique numbers. Record keys take their text from
// CreateGuidString(kGuidFormatRecordKey); the MIME library takes part identifiers and boundary
// numbers from the other two formats and GetUniqueNumber.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
};

// "{8-4-4-4-12}" in upper-case hexadecimal digits except the third group, which is lower case.
inline constexpr const char* kGuidFormatRecordKey =
    "{%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}";
inline constexpr const char* kGuidFormatPlain = "%08lX%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X";
inline constexpr const char* kGuidFormatDollar = "%08lX%04X$%04x$%02X%02X$%02X%02X%02X%02X%02X%02X";

// A new random GUID from the kernel's generator. Throws CZqkException with the internal-error
// text when the generator fails.
Guid NewGuid();

// Formats the GUID's eleven values (data1, data2, data3, the eight bytes of data4) given twice in a
// row, so a format may use the set twice. Only "%%" and integer conversions ("%" with optional
// "0", width, "l" or "h", and one of "x X u d i") are taken; any other format throws
// std::runtime_error with the refused-arguments text, as does a format asking for more than the
// twenty-two values.
std::string FormatGuid(std::string_view format, const Guid& guid);

// FormatGuid of a new GUID.
std::string CreateGuidString(std::string_view format);

// ((w0 mod w1) mod w2) mod w3 of the GUID's 16 bytes read as four little-endian 32-bit words; a
// GUID with a zero word among w1 to w3 is replaced by a new one. Always below its last word.
std::uint32_t GetUniqueNumber();
// The same computation for a given GUID; false when one of w1 to w3 is zero.
bool UniqueNumberOf(const Guid& guid, std::uint32_t& number);

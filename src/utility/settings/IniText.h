// The escaping of texts stored as INI values, shared by "Zoba.cfg" and the account files, so
// that a text with line breaks and backslashes stays on one line of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Backslashes are doubled first, then every line feed becomes "\n" and every carriage return
// "\r" (backslash and letter).
std::string EscapeIniText(std::string_view text);

// The reverse, reading left to right: "\n", "\r" and "\\" give their characters, a backslash
// before any other character is dropped and the character kept, and a lone backslash at the end
// is dropped.
std::string UnescapeIniText(std::string_view stored);

// A stored number: blanks, an optional sign and decimal digits, or "0x" and hexadecimal digits;
// text after the digits is ignored as the Windows profile functions ignore it, and the value is
// clamped to 32 bits. Nothing when no digit leads the value.
std::optional<std::int32_t> ParseIniNumber(std::string_view stored);

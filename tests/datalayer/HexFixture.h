// Reads the hand-written hex dumps of tests/fixtures/datalayer: two hex digits per byte, blanks
// and line breaks ignored, "#" starts a comment to the end of the line.
#pragma once

#include "support/TestSupport.h"

#include <stdexcept>
#include <string>

namespace datalayertest {

inline std::string ParseHex(const std::string& text)
{
    std::string bytes;
    int pending = -1;
    bool comment = false;
    for (char c : text) {
        if (comment) {
            comment = c != '\n';
            continue;
        }
        if (c == '#') {
            comment = true;
            continue;
        }
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
            continue;
        else
            throw std::runtime_error(std::string("not a hex digit: ") + c);
        if (pending < 0) {
            pending = digit;
        } else {
            bytes.push_back(static_cast<char>(pending * 16 + digit));
            pending = -1;
        }
    }
    if (pending >= 0)
        throw std::runtime_error("odd number of hex digits");
    return bytes;
}

inline std::string HexFixture(const std::string& name)
{
    return ParseHex(testsupport::ReadFileBytes(testsupport::FixturePath("datalayer/" + name)));
}

// "0A 1B ..." for readable failure messages.
inline std::string ToHex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

} // namespace datalayertest

/*
 * Makes random GUIDs, prints them through a caller's printf-like format and folds them into 32-bit
 * numbers. Random bytes are laid out as a GUID with fixed version and variant bits. Formatting
 * parses each conversion itself and rebuilds it before handing it to snprintf, so the caller's
 * format never reaches snprintf unchecked.
 */
#include "utility/runtime/Guid.h"

#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <sys/random.h>

namespace {

// getrandom may deliver fewer bytes than asked or be interrupted, so the loop continues behind
// what it already has. A return of zero sets no errno, hence EIO.
void FillRandom(std::uint8_t* bytes, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = getrandom(bytes + done, count - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            ThrowZqkException(InternalErrorText(), got < 0 ? errno : EIO);
        done += static_cast<std::size_t>(got);
    }
}

// The first byte is the lowest: 78 56 34 12 gives 0x12345678 on any machine.
std::uint32_t LittleEndianWord(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// One conversion of a GUID format: its flags and width are kept, its length letter and type are
// checked and the value is always printed as an unsigned long.
struct Conversion {
    std::string spec; // "%", flags and width, without the type
    char type = 0;
    std::size_t length = 0; // characters taken from the format
};

// Expects rest to begin with the percent sign. "%08lX" gives spec "%08", type X and length 5; a
// format ending before its type letter is rejected.
bool ParseConversion(std::string_view rest, Conversion& conversion)
{
    std::size_t at = 1;
    while (at < rest.size() && (rest[at] == '0' || (rest[at] >= '1' && rest[at] <= '9')))
        ++at;
    conversion.spec = std::string(rest.substr(0, at));
    while (at < rest.size() && (rest[at] == 'l' || rest[at] == 'h'))
        ++at;
    if (at >= rest.size() || std::string_view("xXudi").find(rest[at]) == std::string_view::npos)
        return false;
    conversion.type = rest[at];
    conversion.length = at + 1;
    return true;
}

std::string FormatValue(const Conversion& conversion, unsigned long value)
{
    // The value is unsigned, so the signed types print as u. With the length rebuilt as l, "%08X"
    // becomes "%08lX" and 0x1A2B prints as 00001A2B.
    char type = conversion.type == 'd' || conversion.type == 'i' ? 'u' : conversion.type;
    std::string spec = conversion.spec + "l" + type;
    char text[32];
    int length = std::snprintf(text, sizeof text, spec.c_str(), value);
    return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
}

} // namespace

Guid NewGuid()
{
    // The version and variant bits make every GUID non-null, so no null check is needed.
    std::array<std::uint8_t, 16> bytes{};
    FillRandom(bytes.data(), bytes.size());
    bytes[7] = static_cast<std::uint8_t>((bytes[7] & 0x0F) | 0x40); // version 4 (data3's high byte)
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    Guid guid;
    guid.data1 = LittleEndianWord(bytes.data());
    guid.data2 = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
    guid.data3 = static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8);
    std::copy(bytes.begin() + 8, bytes.end(), guid.data4.begin());
    return guid;
}

std::string FormatGuid(std::string_view format, const Guid& guid)
{
    // Eleven values in print order: data1, data2, data3, then the eight bytes of data4.
    std::array<unsigned long, 11> values{guid.data1, guid.data2, guid.data3};
    for (std::size_t i = 0; i < 8; ++i)
        values[3 + i] = guid.data4[i];

    std::string text;
    std::size_t used = 0;
    for (std::size_t at = 0; at < format.size();) {
        if (format[at] != '%') {
            text += format[at++];
            continue;
        }
        if (format.substr(at, 2) == "%%") {
            text += '%';
            at += 2;
            continue;
        }
        Conversion conversion;
        // A format may go through the values twice: the 12th conversion prints data1 again, and a
        // 23rd is an error.
        if (!ParseConversion(format.substr(at), conversion) || used == 2 * values.size())
            throw std::runtime_error(InvalidArgumentsText());
        text += FormatValue(conversion, values[used++ % values.size()]);
        at += conversion.length;
    }
    return text;
}

std::string CreateGuidString(std::string_view format)
{
    return FormatGuid(format, NewGuid());
}

bool UniqueNumberOf(const Guid& guid, std::uint32_t& number)
{
    std::uint32_t w0 = guid.data1;
    std::uint32_t w1 =
        static_cast<std::uint32_t>(guid.data2) | static_cast<std::uint32_t>(guid.data3) << 16;
    std::uint32_t w2 = LittleEndianWord(guid.data4.data());
    std::uint32_t w3 = LittleEndianWord(guid.data4.data() + 4);
    // Each of these is a divisor below, so zero has to be refused.
    if (w1 == 0 || w2 == 0 || w3 == 0)
        return false;
    // For example, 100, 30, 7 and 2 give 10, then 3, then 1. The result is always below w3.
    number = ((w0 % w1) % w2) % w3;
    return true;
}

std::uint32_t GetUniqueNumber()
{
    std::uint32_t number = 0;
    // In a new GUID the version bits keep w1 and the variant bits keep w2 from being zero, so only
    // a zero w3 causes another round.
    while (!UniqueNumberOf(NewGuid(), number)) {
    }
    return number;
}

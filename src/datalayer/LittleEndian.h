// The int32 fields of table, memo and free-block files are little-endian on every host, so
// files written by the Windows program read here unchanged.
#pragma once

#include <cstdint>

namespace DataLayer {

inline std::int32_t LoadInt32(const char* bytes)
{
    auto byte = [bytes](int i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    return static_cast<std::int32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
}

inline void StoreInt32(char* bytes, std::int32_t value)
{
    auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

} // namespace DataLayer

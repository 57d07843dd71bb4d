/*
 * Sorts a textual IP address into a kind of local address by comparing its leading bytes, in
 * network order, with the reserved ranges; an empty kind means none matched.
 */
#include "senddaemon/ExchangerAddress.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>

namespace SendDaemon {

namespace {

std::string Ipv4Kind(const unsigned char* bytes)
{
    const unsigned a = bytes[0];
    const unsigned b = bytes[1];
    if (a == 127)
        return "loopback";
    if (a == 0)
        return "unspecified";
    if (a == 169 && b == 254)
        return "link-local";
    // The masks keep the prefix bits of the second byte: 172.16 to 172.31 match, as 31 & 0xF0 is
    // 16, and so do 100.64 to 100.127.
    if (a == 10 || (a == 172 && (b & 0xF0) == 16) || (a == 192 && b == 168) || (a == 100 && (b & 0xC0) == 64))
        return "private";
    return "";
}

std::string Ipv6Kind(const unsigned char* bytes)
{
    static constexpr std::array<unsigned char, 12> mappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    bool mapped = true;
    for (std::size_t i = 0; i < mappedPrefix.size(); ++i)
        mapped = mapped && bytes[i] == mappedPrefix[i];
    if (mapped)
        return Ipv4Kind(bytes + 12);
    bool zeroHead = true;
    for (int i = 0; i < 15; ++i)
        zeroHead = zeroHead && bytes[i] == 0;
    if (zeroHead && bytes[15] == 1)
        return "loopback";
    if (zeroHead && bytes[15] == 0)
        return "unspecified";
    // Covers fe80 to febf, as 0xBF & 0xC0 is 0x80.
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80)
        return "link-local";
    if ((bytes[0] & 0xFE) == 0xFC)
        return "private";
    return "";
}

} // namespace

std::string LocalAddressKind(const std::string& address)
{
    unsigned char bytes[16];
    if (inet_pton(AF_INET, address.c_str(), bytes) == 1)
        return Ipv4Kind(bytes);
    if (inet_pton(AF_INET6, address.c_str(), bytes) == 1)
        return Ipv6Kind(bytes);
    return "";
}

} // namespace SendDaemon

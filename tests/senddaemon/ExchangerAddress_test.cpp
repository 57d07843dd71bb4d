#include "senddaemon/ExchangerAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(ExchangerAddress, LocalKindsOfIpv4AndIpv6Addresses)
{
    struct Case {
        const char* address;
        const char* kind;
    } cases[] = {
        {"127.0.0.1", "loopback"},     {"127.255.1.2", "loopback"},    {"::1", "loopback"},
        {"::ffff:127.0.0.1", "loopback"}, {"0.0.0.0", "unspecified"}, {"::", "unspecified"},
        {"169.254.10.1", "link-local"}, {"fe80::1", "link-local"},    {"10.1.2.3", "private"},
        {"172.16.0.1", "private"},     {"172.31.255.255", "private"},  {"192.168.1.1", "private"},
        {"100.64.0.1", "private"},     {"fd12:3456::1", "private"},    {"::ffff:192.168.0.9", "private"},
        {"172.32.0.1", ""},            {"172.15.255.255", ""},         {"100.128.0.1", ""},
        {"192.0.2.25", ""},            {"2001:db8::25", ""},           {"fec0::1", ""},
        {"mx.example.test", ""},       {"", ""},
    };
    for (const Case& test : cases)
        EXPECT_EQ(SendDaemon::LocalAddressKind(test.address), test.kind) << test.address;
}

} // namespace

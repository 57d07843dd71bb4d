#include "platform/NetworkAdapters.h"
#include "platform/ResolverConfig.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::filesystem::path WriteResolverFile(const std::string& text)
{
    auto path = testsupport::MakeScratchFolder("resolver") / "resolv.conf";
    testsupport::WriteFileBytes(path, text);
    return path;
}

} // namespace

TEST(ResolverConfig, ReadsNameserverLinesInOrder)
{
    auto path = WriteResolverFile("# written by hand\n"
                                  "; another comment\n"
                                  "search example.test\n"
                                  "nameserver 192.0.2.53\n"
                                  "  nameserver\t2001:db8::1   # trailing words are ignored\n"
                                  "#nameserver 192.0.2.99\n"
                                  "nameserver not-an-address\n"
                                  "nameserver\n"
                                  "nameservers 192.0.2.7\n"
                                  "nameserver fe80::1%eth0\r\n"
                                  "options ndots:2");
    EXPECT_EQ(ReadDnsServers(path),
              (std::vector<std::string>{"192.0.2.53", "2001:db8::1", "fe80::1%eth0"}));
}

TEST(ResolverConfig, MissingFileGivesNoServers)
{
    EXPECT_TRUE(ReadDnsServers(testsupport::MakeScratchFolder() / "absent.conf").empty());
}

TEST(NetworkAdapters, EveryAdapterCarriesTheResolverServers)
{
    auto path = WriteResolverFile("nameserver 192.0.2.1\nnameserver 192.0.2.2\n");
    auto adapters = GetNetworkAdapters(path);

    // Every network namespace has a loopback interface, so the list is never empty here.
    auto loopback =
        std::find_if(adapters.begin(), adapters.end(),
                     [](const NetworkAdapter& adapter) { return adapter.name == "lo"; });
    ASSERT_NE(loopback, adapters.end());
    EXPECT_GT(loopback->index, 0u);
    for (const auto& adapter : adapters) {
        EXPECT_EQ(GetAdapterDnsServers(adapter, 0), "192.0.2.1") << adapter.name;
        EXPECT_EQ(GetAdapterDnsServers(adapter, 1), "192.0.2.2") << adapter.name;
        EXPECT_EQ(GetAdapterDnsServers(adapter, 2), "") << adapter.name;
        EXPECT_EQ(
            std::count_if(adapters.begin(), adapters.end(),
                          [&](const NetworkAdapter& other) { return other.name == adapter.name; }),
            1)
            << "each interface is listed once";
    }
}

TEST(NetworkAdapters, NoResolverFileLeavesTheListsEmpty)
{
    auto adapters = GetNetworkAdapters(testsupport::MakeScratchFolder() / "absent.conf");
    ASSERT_FALSE(adapters.empty());
    EXPECT_EQ(GetAdapterDnsServers(adapters.front(), 0), "");
}

TEST(NetworkAdapters, DefaultDnsServerIsTheFirstConfigured)
{
    EXPECT_EQ(GetAdapterDnsServer(WriteResolverFile("nameserver 192.0.2.9\nnameserver 192.0.2.8\n")),
              "192.0.2.9");
    EXPECT_EQ(GetAdapterDnsServer(testsupport::MakeScratchFolder() / "absent.conf"), "");
}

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

std::filesystem::path AbsentFile()
{
    return testsupport::MakeScratchFolder() / "absent.conf";
}

// The resolver file with the given text and no upstream list of systemd-resolved.
ResolverFiles OnlyResolverFile(const std::string& text)
{
    return {WriteResolverFile(text), AbsentFile()};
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
    auto adapters =
        GetNetworkAdapters(OnlyResolverFile("nameserver 192.0.2.1\nnameserver 192.0.2.2\n"));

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
    auto adapters = GetNetworkAdapters({AbsentFile(), AbsentFile()});
    ASSERT_FALSE(adapters.empty());
    EXPECT_EQ(GetAdapterDnsServers(adapters.front(), 0), "");
}

TEST(NetworkAdapters, DefaultDnsServerIsTheFirstConfigured)
{
    EXPECT_EQ(GetAdapterDnsServer(OnlyResolverFile("nameserver 192.0.2.9\nnameserver 192.0.2.8\n")),
              "192.0.2.9");
    EXPECT_EQ(GetAdapterDnsServer({AbsentFile(), AbsentFile()}), "");
}

TEST(ResolverConfig, SystemdStubAloneGivesWayToItsUpstreamServers)
{
    const std::string stub = "# This is /run/systemd/resolve/stub-resolv.conf\n"
                             "nameserver 127.0.0.53\n"
                             "options edns0 trust-ad\n"
                             "search .\n";
    const std::string upstream = "# This is /run/systemd/resolve/resolv.conf\n"
                                 "nameserver 192.0.2.10\n"
                                 "nameserver 2001:db8::10\n";
    using Servers = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string resolver;
        std::string upstream; // "-": no such file
        Servers expected;
    } cases[] = {
        {"stub alone", stub, upstream, {"192.0.2.10", "2001:db8::10"}},
        {"stub listed twice",
         stub + "nameserver 127.0.0.53\n",
         upstream,
         {"192.0.2.10", "2001:db8::10"}},
        {"no upstream file", stub, "-", {"127.0.0.53"}},
        {"upstream without servers", stub, "# no servers known\n", {"127.0.0.53"}},
        {"stub beside another server",
         stub + "nameserver 192.0.2.20\n",
         upstream,
         {"127.0.0.53", "192.0.2.20"}},
        {"no stub", "nameserver 192.0.2.30\n", upstream, {"192.0.2.30"}},
        {"other loopback resolver", "nameserver 127.0.0.1\n", upstream, {"127.0.0.1"}},
        {"nothing listed", "# empty\n", upstream, {}},
    };
    for (const auto& item : cases) {
        ResolverFiles files{WriteResolverFile(item.resolver),
                            item.upstream == "-" ? AbsentFile() : WriteResolverFile(item.upstream)};
        EXPECT_EQ(ReadSystemDnsServers(files), item.expected) << item.name;
    }
}

TEST(NetworkAdapters, DefaultDnsServerBehindTheSystemdStubIsTheFirstUpstream)
{
    ResolverFiles files{WriteResolverFile("nameserver 127.0.0.53\n"),
                        WriteResolverFile("nameserver 192.0.2.40\nnameserver 192.0.2.41\n")};
    EXPECT_EQ(GetAdapterDnsServer(files), "192.0.2.40");
}

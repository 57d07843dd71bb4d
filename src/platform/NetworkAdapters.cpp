/*
 * Joins the kernel's interface list with the resolver's server list: the interfaces are gathered
 * first, then each record gets its own copy of the same servers. Nothing is cached, so every
 * lookup reads both sources again.
 */
#include "platform/NetworkAdapters.h"

#include <algorithm>
#include <ifaddrs.h>
#include <net/if.h>

namespace {

// getifaddrs reports an interface once per address; the first report fixes its place.
std::vector<NetworkAdapter> ListInterfaces()
{
    std::vector<NetworkAdapter> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return adapters;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name)
            continue;
        std::string name = entry->ifa_name;
        bool known =
            std::any_of(adapters.begin(), adapters.end(),
                        [&](const NetworkAdapter& adapter) { return adapter.name == name; });
        if (known)
            continue;
        NetworkAdapter adapter;
        // The index is looked up before the name is moved away on the next line. An interface that
        // has vanished since the listing gets index 0.
        adapter.index = if_nametoindex(name.c_str());
        adapter.name = std::move(name);
        adapters.push_back(std::move(adapter));
    }
    freeifaddrs(list);
    return adapters;
}

} // namespace

std::vector<NetworkAdapter> GetNetworkAdapters(const ResolverFiles& files)
{
    std::vector<NetworkAdapter> adapters = ListInterfaces();
    std::vector<std::string> servers = ReadSystemDnsServers(files);
    for (auto& adapter : adapters)
        adapter.dnsServers = servers;
    return adapters;
}

std::string GetAdapterDnsServers(const NetworkAdapter& adapter, std::size_t index)
{
    if (index >= adapter.dnsServers.size())
        return {};
    return adapter.dnsServers[index];
}

// Since all adapters carry the same list, the first one settles the answer. Without adapters the
// result is "" even if the resolver files name servers.
std::string GetAdapterDnsServer(const ResolverFiles& files)
{
    for (const auto& adapter : GetNetworkAdapters(files)) {
        std::string server = GetAdapterDnsServers(adapter, 0);
        if (!server.empty())
            return server;
    }
    return {};
}

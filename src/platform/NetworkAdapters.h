// The machine's network adapters and the DNS servers that apply to each, for the default DNS
// server lookup.
#pragma once

#include "platform/ResolverConfig.h"

#include <cstddef>
#include <string>
#include <vector>

struct NetworkAdapter {
    unsigned index = 0;                  // the system's interface index
    std::string name;                    // e.g. "eth0"
    std::vector<std::string> dnsServers; // in the resolver's order
};

// One record per network interface, in the order the system lists them. Linux keeps a single
// resolver list for the whole machine, so every record carries ReadSystemDnsServers(files).
// An interface list that cannot be read gives no adapters.
std::vector<NetworkAdapter> GetNetworkAdapters(const ResolverFiles& files = {});

// The DNS server at `index` of the adapter's list, "" when the list is shorter.
std::string GetAdapterDnsServers(const NetworkAdapter& adapter, std::size_t index);

// The first DNS server of the first adapter that has one, "" when none does.
std::string GetAdapterDnsServer(const ResolverFiles& files = {});

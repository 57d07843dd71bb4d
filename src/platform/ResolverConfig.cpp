/*
 * Parses resolver files line by line into a list of server addresses, and chooses between the main
 * file and the upstream file by what the main one contains.
 */
#include "platform/ResolverConfig.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>

namespace {

bool IsIpAddress(const std::string& text)
{
    // inet_pton is given the address without its scope, so "%eth0" at the end is cut off for the
    // test only; the caller keeps the full text.
    std::string address = text.substr(0, text.find('%'));
    in6_addr buffer{};
    return inet_pton(AF_INET, address.c_str(), &buffer) == 1 ||
           inet_pton(AF_INET6, address.c_str(), &buffer) == 1;
}

} // namespace

std::vector<std::string> ReadDnsServers(const std::filesystem::path& resolverFile)
{
    std::vector<std::string> servers;
    std::ifstream in(resolverFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string keyword;
        std::string address;
        if (!(words >> keyword >> address) || keyword != "nameserver")
            continue;
        if (IsIpAddress(address))
            servers.push_back(address);
    }
    return servers;
}

std::vector<std::string> ReadSystemDnsServers(const ResolverFiles& files)
{
    std::vector<std::string> servers = ReadDnsServers(files.resolverFile);
    // all_of is true for an empty list, hence the first test. One server besides the stub is
    // enough to keep the main list.
    bool onlyStub = !servers.empty() &&
                    std::all_of(servers.begin(), servers.end(), [](const std::string& server) {
                        return server == systemdStubAddress;
                    });
    if (!onlyStub)
        return servers;
    std::vector<std::string> upstream = ReadDnsServers(files.upstreamFile);
    return upstream.empty() ? servers : upstream;
}

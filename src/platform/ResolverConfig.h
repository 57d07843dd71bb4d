// The machine's DNS servers as the system resolver knows them: the "nameserver" lines of
// /etc/resolv.conf.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The file the system resolver reads.
inline const std::filesystem::path systemResolverFile = "/etc/resolv.conf";

// The addresses of the "nameserver" lines in file order, as written (an IPv6 address may carry a
// "%<interface>" scope). Lines whose address is not an IPv4 or IPv6 address are skipped; a file
// that cannot be read gives no servers.
std::vector<std::string>
ReadDnsServers(const std::filesystem::path& resolverFile = systemResolverFile);

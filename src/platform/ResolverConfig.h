// The machine's DNS servers as the system resolver knows them: the "nameserver" lines of
// /etc/resolv.conf, or, where that names only the local stub of systemd-resolved, the servers the
// stub forwards to.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The file the system resolver reads.
inline const std::filesystem::path systemResolverFile = "/etc/resolv.conf";
// systemd-resolved's list of the upstream servers it forwards to, in resolv.conf form.
inline const std::filesystem::path systemdUpstreamResolverFile = "/run/systemd/resolve/resolv.conf";
// The address systemd-resolved's stub listens on, which is all its /etc/resolv.conf lists.
inline constexpr const char* systemdStubAddress = "127.0.0.53";

// Where the resolver configuration lies; tests point these at fixtures.
struct ResolverFiles {
    std::filesystem::path resolverFile = systemResolverFile;
    std::filesystem::path upstreamFile = systemdUpstreamResolverFile;
};

// The addresses of the "nameserver" lines in file order, as written (an IPv6 address may carry a
// "%<interface>" scope). Lines whose address is not an IPv4 or IPv6 address are skipped; a file
// that cannot be read gives no servers.
std::vector<std::string>
ReadDnsServers(const std::filesystem::path& resolverFile = systemResolverFile);

// The servers of `files.resolverFile`; when they are systemd-resolved's stub alone, those of
// `files.upstreamFile` instead, so that callers learn the real servers. The stub stays when the
// upstream list is empty or unreadable (it still answers).
std::vector<std::string> ReadSystemDnsServers(const ResolverFiles& files = {});

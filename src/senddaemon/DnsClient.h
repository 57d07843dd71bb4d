// SendDaemon::DnsClient: asks DNS for the mail exchangers of one domain. A client serves the
// lookups of one thread; CreateDnsClient picks the implementation for a configured server.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace SendDaemon {

class DnsClient {
public:
    virtual ~DnsClient() = default;

    // Appends the domain's MX host names, lowest preference first (equal preferences keep the
    // order of the answer). True also when the answer holds records but none of type MX.
    // False with the reason in the calling thread's last error when no usable answer came.
    virtual bool Query(const std::string& domain, std::vector<std::string>& hosts) = 0;
};

// A client that asks `server`: an IP address, optionally with a port ("192.0.2.1",
// "192.0.2.1:5353", "2001:db8::1", "[2001:db8::1]:5353"); blank asks the system's resolvers.
std::unique_ptr<DnsClient> CreateDnsClient(const std::string& server);

} // namespace SendDaemon

// SendDaemon::DnsCaresClient: the DNS client over c-ares. It asks the server it was made with, or
// the system's resolvers (resolv.conf) when that is blank, and waits for the answer on the
// calling thread. Beside the MX hosts of a domain it finds the addresses of a host, so that
// direct delivery reaches the exchangers through the DNS server the account names.
#pragma once

#include "senddaemon/DnsClient.h"

#include <string>
#include <vector>

namespace SendDaemon {

class DnsCaresClient : public DnsClient {
public:
    explicit DnsCaresClient(std::string server);

    bool Query(const std::string& domain, std::vector<std::string>& hosts) override;
    // Appends the IPv4 and IPv6 addresses of the host, as text, in the order of the answers
    // (the hosts file first, as the system's resolver does). False with the reason in the
    // calling thread's last error when there is none.
    bool QueryAddresses(const std::string& host, std::vector<std::string>& addresses);

    const std::string& GetServer() const { return server_; }

private:
    std::string server_;
};

} // namespace SendDaemon

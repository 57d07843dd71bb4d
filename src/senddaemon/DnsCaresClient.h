// SendDaemon::DnsCaresClient: the DNS client over c-ares. It asks the server it was made with, or
// the system's resolvers (resolv.conf) when that is blank, and waits for the answer on the
// calling thread.
#pragma once

#include "senddaemon/DnsClient.h"

#include <string>
#include <vector>

namespace SendDaemon {

class DnsCaresClient : public DnsClient {
public:
    explicit DnsCaresClient(std::string server);

    bool Query(const std::string& domain, std::vector<std::string>& hosts) override;

    const std::string& GetServer() const { return server_; }

private:
    std::string server_;
};

} // namespace SendDaemon

/*
 * Ties the DnsClient interface to its c-ares implementation, so callers need only the interface.
 */
#include "senddaemon/DnsClient.h"

#include "senddaemon/DnsCaresClient.h"

namespace SendDaemon {

std::unique_ptr<DnsClient> CreateDnsClient(const std::string& server)
{
    return std::make_unique<DnsCaresClient>(server);
}

} // namespace SendDaemon

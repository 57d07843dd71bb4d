// The mail exchangers to try for a recipient: the MX hosts of the recipient's domain from DNS
// (through the process's MX cache), optionally followed by the domain itself. Used by direct
// delivery; safe to call from several sender threads at once.
#pragma once

#include "senddaemon/DnsClient.h"
#include "senddaemon/MxCache.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace SendDaemon {

class IMxRecordEnumerator {
public:
    virtual ~IMxRecordEnumerator() = default;

    // Fills `hosts` (passed empty) for the domain of `address` (a bare address or a display name
    // with the address in angle brackets), asking `dnsServer` (blank: the system's resolvers) on
    // a cache miss. With `appendDomain` the domain itself follows the MX hosts, unless it is one
    // of them already. False with the reason in the calling thread's last error.
    virtual bool Enumerate(const std::string& address, const std::string& dnsServer,
                           bool appendDomain, std::vector<std::string>& hosts) = 0;
};

class CMxRecordEnumerator : public IMxRecordEnumerator {
public:
    using DnsClientFactory = std::function<std::unique_ptr<DnsClient>(const std::string& server)>;

    // Over the process's cache and CreateDnsClient.
    CMxRecordEnumerator();
    // Over the given cache and client factory (the cache must outlive the enumerator).
    CMxRecordEnumerator(MxCache& cache, DnsClientFactory createClient);

    bool Enumerate(const std::string& address, const std::string& dnsServer, bool appendDomain,
                   std::vector<std::string>& hosts) override;

private:
    bool Resolve(const std::string& domain, const std::string& dnsServer,
                 std::vector<std::string>& hosts);

    MxCache& cache_;
    DnsClientFactory createClient_;
};

// The domain of an address in the ASCII form DNS carries (utility/address/AsciiDomain.h):
// everything after the first at sign of its bare address, trimmed. False with the last error
// "Invalid email address: <address>" when there is none, and with a failure for good
// (utility/net/PermanentFailure.h) naming IDNA 2008's reason when the domain has no ASCII form.
bool GetAddressDomain(const std::string& address, std::string& domain);

} // namespace SendDaemon

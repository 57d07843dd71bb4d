#include "senddaemon/MxRecordEnumerator.h"

#include "utility/address/AsciiDomain.h"
#include "utility/address/EmailAddress.h"
#include "utility/net/PermanentFailure.h"
#include "utility/runtime/LastError.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <exception>

namespace SendDaemon {

namespace {

bool ContainsNoCase(const std::vector<std::string>& hosts, const std::string& name)
{
    std::string wanted = ToLowerAscii(name);
    return std::any_of(hosts.begin(), hosts.end(),
                       [&](const std::string& host) { return ToLowerAscii(host) == wanted; });
}

} // namespace

bool GetAddressDomain(const std::string& address, std::string& domain)
{
    std::string bare = EmailAddress(address).GetAddress();
    std::size_t at = bare.find('@');
    std::string_view written =
        at == std::string::npos ? "" : TrimWhiteSpace(std::string_view(bare).substr(at + 1));
    if (written.empty()) {
        SetLastErrorMessage("Invalid email address: %s", address.c_str());
        return false;
    }
    std::string refusal;
    std::optional<std::string> ascii = ToAsciiDomain(written, &refusal);
    if (!ascii) {
        SetLastErrorText(
            FailedForGood("The domain of " + bare + " cannot be looked up: " + refusal));
        return false;
    }
    domain = std::move(*ascii);
    return true;
}

CMxRecordEnumerator::CMxRecordEnumerator() : CMxRecordEnumerator(GetMxCache(), &CreateDnsClient) {}

CMxRecordEnumerator::CMxRecordEnumerator(MxCache& cache, DnsClientFactory createClient)
    : cache_(cache), createClient_(std::move(createClient))
{
}

bool CMxRecordEnumerator::Enumerate(const std::string& address, const std::string& dnsServer,
                                    bool appendDomain, std::vector<std::string>& hosts)
{
    // Senders run this on their worker threads, which must not see an exception.
    try {
        std::string domain;
        if (!GetAddressDomain(address, domain))
            return false;
        if (!cache_.Lookup(domain, hosts) && !Resolve(domain, dnsServer, hosts))
            return false;
        // The cache holds MX hosts only; the domain is added to the caller's copy.
        if (appendDomain && !ContainsNoCase(hosts, domain))
            hosts.push_back(domain);
        return true;
    } catch (const std::exception& error) {
        SetLastErrorMessageFromException(&error);
    } catch (...) {
        SetLastErrorText(UnspecifiedExceptionText());
    }
    return false;
}

// A miss: ask DNS outside the cache's lock (two threads missing on one domain may both ask; the
// later answer replaces the earlier). Failures are not cached, so the next call asks again.
bool CMxRecordEnumerator::Resolve(const std::string& domain, const std::string& dnsServer,
                                  std::vector<std::string>& hosts)
{
    std::unique_ptr<DnsClient> client = createClient_(dnsServer);
    if (!client->Query(domain, hosts))
        return false;
    cache_.Store(domain, hosts);
    return true;
}

} // namespace SendDaemon

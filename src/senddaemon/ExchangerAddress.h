// Which addresses a mail exchanger from DNS may have. Direct delivery takes its targets from
// whoever answers for a recipient's domain: an MX record pointing at this machine, its local
// network or a link-local neighbour would make the program deliver where no outside host should
// be able to steer it.
#pragma once

#include <string>

namespace SendDaemon {

// "loopback", "unspecified", "link-local" or "private" for such an IPv4 or IPv6 address (an
// IPv4-mapped IPv6 address counts as its IPv4 address; "private" covers RFC 1918, shared address
// space and unique local IPv6 addresses); "" for any other address, and for a text that is no
// address.
std::string LocalAddressKind(const std::string& address);

} // namespace SendDaemon

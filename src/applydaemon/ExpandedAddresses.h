// Addresses a delivery was expanded or generated from. A list's member may forward their mail on
// (an alias, a ".forward" file): the notice then names the address where delivery failed, and
// beside it the address the message was sent to, which is the one on the list:
//   Sendmail  "ann@example.net\n    (reason: 550 ...)\n    (expanded from: <ann@example.org>)"
//   Postfix   "<ann@example.net> (expanded from <ann@example.org>): host ... said: ..."
//   Exim      "  ann@example.net\n    (ultimately generated from ann@example.org)"
#pragma once

#include "applydaemon/FailedRecipientLines.h"

#include <string>
#include <string_view>
#include <vector>

namespace ApplyDaemon {

// The addresses that a failed delivery to no address was generated from: the notice names a file
// or a program where it failed ("  save to /var/mail/ann\n    (generated from ann@example.org)"),
// and the address it came from is the one on the list. Each once, those `ignore` refuses left out.
std::vector<std::string> AddressesBehindPlaceholders(std::string_view text, std::string_view lower,
                                                     const AddressFilter& ignore);

// Replaces each recipient that the text says was expanded or generated from another address by
// that address, unless `ignore` refuses it (a party of the report). `lower` is the text in lower
// case.
void UseAddressesExpandedFrom(std::vector<std::string>& recipients, std::string_view text,
                              std::string_view lower, const AddressFilter& ignore);

// The same for one address: the one it was expanded from, or itself.
std::string AddressExpandedFrom(const std::string& address, std::string_view text,
                                std::string_view lower, const AddressFilter& ignore);

} // namespace ApplyDaemon

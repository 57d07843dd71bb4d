// Reading the MX host names out of a DNS answer message, ordered for delivery.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace SendDaemon {

// Appends the exchange names of the answer's MX records to `hosts`, lowest preference first;
// equal preferences keep the answer's order. An answer whose records are of other types only
// (a CNAME without MX behind it) gives no hosts and succeeds. False with the calling thread's
// last error set for an answer without records ("No MX records found"), for a domain that
// publishes a null MX record (it accepts no mail) and for a message that cannot be read.
bool ReadMxAnswer(const unsigned char* answer, std::size_t length, const std::string& domain,
                  std::vector<std::string>& hosts);

} // namespace SendDaemon

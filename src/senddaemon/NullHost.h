// The reserved null host: recipients at this domain are test traffic that is never sent. The name
// lies under ".invalid", which can never resolve, so no real recipient can be mistaken for it.
#pragma once

#include <string_view>

namespace SendDaemon {

inline constexpr std::string_view kNullHostName = "nullhost.invalid";

// True when the recipients text names at least one address and every address's domain is the
// null host (compared whole, without regard to ASCII case).
bool IsNullHostDelivery(std::string_view recipients);

} // namespace SendDaemon

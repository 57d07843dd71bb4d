// The click-tracking service's address and the tracking URL of a link made from it.
#pragma once

#include "clicktracking/Link.h"

#include "utility/settings/SettingDescriptor.h"

#include <string>

namespace LinkTracker {

// The service's full address, path "/track.php" included, e.g.
// "https://clicks.example.com/track.php". No host is built in, so it is empty until set.
inline constexpr SettingDescriptor kServiceAddressSetting{"ClickTracking", "ServiceAddress", "", 0,
                                                          false};
std::string GetServiceAddress();

// The service address, "?i=" and the link's remote id. A link the service does not know yet (no
// remote id), or no service address, gives the link's own URL: a message still leads its reader
// to the page, only the click is not counted.
std::string MakeTrackingUrl(const CLink& link, const std::string& serviceAddress);

} // namespace LinkTracker

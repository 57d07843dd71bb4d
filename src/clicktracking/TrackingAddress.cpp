/*
 * Reads the service address from the settings on each call and appends a registered link's remote
 * id to it as the query.
 */
#include "clicktracking/TrackingAddress.h"

#include "utility/settings/Settings.h"

namespace LinkTracker {

std::string GetServiceAddress()
{
    return GetSettingString(kServiceAddressSetting);
}

std::string MakeTrackingUrl(const CLink& link, const std::string& serviceAddress)
{
    if (link.GetRemoteId().empty() || serviceAddress.empty())
        return link.GetUrl();
    return serviceAddress + "?i=" + link.GetRemoteId();
}

} // namespace LinkTracker

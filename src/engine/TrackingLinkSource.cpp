#include "engine/TrackingLinkSource.h"

#include "utility/files/DataFolder.h"
#include "utility/log/Log.h"
#include "utility/runtime/ZqkException.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

namespace {

std::mutex trackingLinkLoaderMutex; // guards trackingLinkLoader
TrackingLinkLoader trackingLinkLoader;

TrackingLinkLoader CurrentLoader()
{
    std::lock_guard lock(trackingLinkLoaderMutex);
    return trackingLinkLoader;
}

} // namespace

void SetTrackingLinkLoader(TrackingLinkLoader loader)
{
    std::lock_guard lock(trackingLinkLoaderMutex);
    trackingLinkLoader = std::move(loader);
}

std::filesystem::path GetLinkTrackerFilePath()
{
    return GetDataFolder() / "LinkTracker.dat";
}

// A broken link file must not keep the user from inserting the other merge fields, so its error
// ends here, with a log line saying what was left out.
std::vector<TrackingLink> LoadTrackingLinks()
{
    TrackingLinkLoader loader = CurrentLoader();
    if (!loader)
        return {};
    std::filesystem::path file = GetLinkTrackerFilePath();
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return {};
    try {
        return loader(file);
    } catch (const std::exception& failure) {
        WriteLog(LogLevel::Warning, "The tracking links are left out of the merge fields: %s",
                 ExceptionErrorText(&failure).c_str());
    }
    return {};
}

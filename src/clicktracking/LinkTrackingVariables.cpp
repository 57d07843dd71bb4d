/*
 * Turns the tracked links into tracking URLs along two paths that share MakeTrackingUrl.
 * SetLinkTrackingVariables loads the file anew and hands each link to a setter, and a failure ends
 * in the log. LoadTrackingLinksCached goes through one process-wide cache and lets a failure reach
 * its caller. Either path reads the service address once per pass, so the URLs made in that pass
 * agree.
 */
#include "clicktracking/LinkTrackingVariables.h"

#include "clicktracking/TrackingAddress.h"

#include "datalayer/MergeVariables.h"
#include "utility/files/DataFolder.h"
#include "utility/files/FileIdentity.h"
#include "utility/files/FileStatus.h"
#include "utility/log/Log.h"
#include "utility/runtime/ZqkException.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace LinkTracker {

namespace {

void WarnNotRegistered(const CLink& link)
{
    WriteLog(LogLevel::Warning,
             "The tracking link \"%s\" has no id of the click-tracking service yet; messages "
             "carry its own URL, and its clicks are not counted.",
             link.GetId().c_str());
}

std::vector<TrackingLink> ToTrackingLinks(const CLinkCollection& links,
                                          const std::string& serviceAddress)
{
    std::vector<TrackingLink> result;
    result.reserve(static_cast<std::size_t>(links.GetCount()));
    for (int index = 0; index < links.GetCount(); ++index) {
        const CLink link = links.GetLink(index);
        if (link.GetRemoteId().empty())
            WarnNotRegistered(link);
        result.push_back({link.GetId(), link.GetUrl(), MakeTrackingUrl(link, serviceAddress)});
    }
    return result;
}

class ParsedFileCache {
public:
    std::vector<TrackingLink> Links(const std::filesystem::path& file)
    {
        struct stat status {};
        if (stat(file.c_str(), &status) != 0) {
            // Only an absent file counts as having no links. Another stat error, such as a folder
            // that may not be searched, throws, so it cannot pass for an empty list.
            if (errno == ENOENT)
                return {};
            ThrowZqkException(kLoadErrorText, 0);
        }
        // The stored URLs contain the address, so it is part of the cache key: a changed setting
        // forces a new parse of an unchanged file.
        std::string serviceAddress = GetServiceAddress();
        {
            // Held for the comparison and the copy only. Parsing runs unlocked, so threads that
            // miss together each parse the file, and the last to finish sets the entry.
            std::lock_guard lock(mutex_);
            if (valid_ && file_ == file && identity_ == FileIdentity(status) &&
                serviceAddress_ == serviceAddress)
                return links_;
        }
        // The identity and the links of one version of the file: both from the same open file,
        // so a rename between them cannot pair one version's identity with another's links.
        struct stat readStatus {};
        CLinkCollection parsed;
        parsed.Load(file, &readStatus);
        const FileIdentity identity(readStatus);
        // Warnings about unregistered links are logged here, so a cache hit does not repeat them.
        std::vector<TrackingLink> links = ToTrackingLinks(parsed, serviceAddress);
        std::lock_guard lock(mutex_);
        // Reached only after loading and converting succeeded; an exception leaves the previous
        // entry whole.
        valid_ = true;
        file_ = file;
        identity_ = identity;
        serviceAddress_ = serviceAddress;
        links_ = links;
        return links;
    }

private:
    std::mutex mutex_; // guards everything below
    bool valid_ = false;
    std::filesystem::path file_;
    FileIdentity identity_;
    std::string serviceAddress_;
    std::vector<TrackingLink> links_;
};

} // namespace

CLinkTrackerVariableSetter::CLinkTrackerVariableSetter() : serviceAddress_(GetServiceAddress())
{
}

void CLinkTrackerVariableSetter::SetVariable(const CLink& link)
{
    if (link.GetRemoteId().empty())
        WarnNotRegistered(link);
    ::SetVariable("LINK: " + link.GetId(), MakeTrackingUrl(link, serviceAddress_), false);
}

// A message goes out without the link variables rather than not at all.
void SetLinkTrackingVariables()
{
    try {
        std::filesystem::path file = GetLinkTrackerFilePath();
        // Leaves quietly when there is no file, which Load could otherwise turn into a warning for
        // each message.
        if (!PathExists(file))
            return;
        CLinkTracker tracker;
        tracker.Load(file);
        CLinkTrackerVariableSetter setter;
        tracker.SetVariables(setter);
    } catch (const std::exception& failure) {
        WriteLog(LogLevel::Warning, "The tracking links are left out of this message: %s",
                 ExceptionErrorText(&failure).c_str());
    }
}

std::vector<TrackingLink> LoadTrackingLinksCached(const std::filesystem::path& file)
{
    static ParsedFileCache cache;
    return cache.Links(file);
}

void InstallLinkTracking()
{
    SetTrackingLinkLoader(&LoadTrackingLinksCached);
}

} // namespace LinkTracker

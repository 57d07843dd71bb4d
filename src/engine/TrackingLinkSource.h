// Where the merge-field catalogue finds the click-tracking links: the file "LinkTracker.dat" in
// the data folder, read by the click-tracking component. That component sits above the engine,
// so it hands its reader in at start-up (SetTrackingLinkLoader); until it does, the catalogue
// offers no link fields.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct TrackingLink {
    std::string id; // the link's name, which its merge variable "LINK: <id>" carries
    std::string url;
    // The click-tracking service's address that counts a click and leads on to `url`: the
    // value of the link's merge variable.
    std::string trackingUrl;
};

// Reads the links of a click-tracking file in the file's order; throws when it cannot.
using TrackingLinkLoader =
    std::function<std::vector<TrackingLink>(const std::filesystem::path& file)>;

// Sets the reader for the whole process; an empty one removes it. Any thread.
void SetTrackingLinkLoader(TrackingLinkLoader loader);

// "LinkTracker.dat" in the data folder.
std::filesystem::path GetLinkTrackerFilePath();

// The links of the data folder's file. None while no reader is set or while the file does not
// exist; none, with a warning in the log, when the reader fails.
std::vector<TrackingLink> LoadTrackingLinks();

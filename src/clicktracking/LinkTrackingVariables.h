// The merge variables of the tracked links: "LINK: <name>" holds the link's tracking URL. The
// engine, the rules and the messenger sit below click tracking; they reach the links through the
// engine's loader hook (engine/TrackingLinkSource.h), which InstallLinkTracking sets.
#pragma once

#include "clicktracking/LinkTracker.h"

#include "engine/TrackingLinkSource.h"

#include <filesystem>
#include <vector>

namespace LinkTracker {

// Sets "LINK: <id>" to the link's tracking URL as plain text in the calling thread's merge
// variables. A link without a remote id gets its own URL, with a warning in the log.
class CLinkTrackerVariableSetter final : public CLinkTracker::IVariableSetter {
public:
    CLinkTrackerVariableSetter();
    void SetVariable(const CLink& link) override;

private:
    std::string serviceAddress_;
};

// Reads "LinkTracker.dat" afresh and sets the variables of its links; a missing or broken file
// sets none (or those before the fault) and raises nothing.
void SetLinkTrackingVariables();

// The links of a file as the engine's hook gives them. The parsed file is kept and used again
// while the file's inode, size and modification time and the service address stay the same, so
// a message whose file did not change costs one stat. A missing file gives no links; a broken
// one throws kLoadErrorText. Any thread.
std::vector<TrackingLink> LoadTrackingLinksCached(const std::filesystem::path& file);

// Sets the engine's hook to LoadTrackingLinksCached. Once at start-up.
void InstallLinkTracking();

} // namespace LinkTracker

// The owner of the tracked links: it applies a callback to each link, to define their merge
// variables or to synchronise them with the click-tracking service.
#pragma once

#include "clicktracking/LinkCollection.h"

#include <utility>

namespace LinkTracker {

class CLinkTracker {
public:
    class IVariableSetter {
    public:
        virtual ~IVariableSetter() = default;
        virtual void SetVariable(const CLink& link) = 0;
    };
    class IRemoteRepository {
    public:
        virtual ~IRemoteRepository() = default;
        // The link as the service now has it; may throw.
        virtual CLink Synchronize(const CLink& link) = 0;
    };

    void SetLinks(const CLinkCollection& links) { links_ = links; }
    const CLinkCollection& GetLinks() const { return links_; }
    // The links, moved out: the tracker is left empty.
    CLinkCollection TakeLinks() { return std::exchange(links_, {}); }

    void SetVariables(IVariableSetter& setter) const;
    // Link by link; an exception ends the loop and the links replaced before it stay replaced.
    void Synchronize(IRemoteRepository& repository);

    void Load(const std::filesystem::path& path) { links_.Load(path); }
    void Save(const std::filesystem::path& path) const { links_.Save(path); }

private:
    CLinkCollection links_;
};

// Loads the tracker's links from `path`. A file that is there but cannot be read is renamed to
// "<name>.unreadable-<n>" (the first free n) before anything can save over the links it may still
// hold, and the tracker starts empty; the new name is returned, for the person to be told. Empty
// when the file loaded or was missing. Throws kLoadErrorText when the file cannot be moved.
std::filesystem::path LoadSettingUnreadableAside(CLinkTracker& tracker,
                                                 const std::filesystem::path& path);

// Synchronises every link and saves the result. When the service fails part way, the links
// synchronised before the failure are saved with their new remote ids (so the next refresh does
// not register them twice) and the service's error is thrown on.
void SynchronizeAndSave(CLinkTracker& tracker, CLinkTracker::IRemoteRepository& repository,
                        const std::filesystem::path& path);

} // namespace LinkTracker

// What the broadcast dispatcher needs of the main job store beyond the messenger's face: the
// job of a broadcast whose template or target lists are gone, or whose dispatch failed, is
// deleted. Declared here, below the dispatcher, because the job store glue implements it.
#pragma once

#include <string>

namespace JobStoreUpdater {

class ITargetJobStore {
public:
    virtual ~ITargetJobStore() = default;

    // The job of the template goes with its lines and recipients; nothing when there is none.
    // Its own errors are swallowed.
    virtual void DeleteJobOfTemplate(const std::string& templateUri) = 0;
};

} // namespace JobStoreUpdater

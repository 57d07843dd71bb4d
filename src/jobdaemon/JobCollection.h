// The jobs that received queued recipients during one scheduler tick, each held once; the tick
// announces their progress at its end and then drops them. The scheduler also composes from these
// objects, so a job is read from the database once per tick.
#pragma once

#include "jobdaemon/Job.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace JobDaemon {

class JobCollection {
public:
    // Takes the job unless one of its id is held already.
    void Add(std::unique_ptr<Job> job);
    bool Contains(std::int64_t jobId) const;
    // Null when not held.
    Job* Find(std::int64_t jobId) const;
    // In the order of the job ids.
    void ForEach(const std::function<void(Job&)>& function) const;

private:
    std::map<std::int64_t, std::unique_ptr<Job>> jobs_;
};

} // namespace JobDaemon

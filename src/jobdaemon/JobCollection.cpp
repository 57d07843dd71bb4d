/*
 * Owns jobs in a map keyed by job id and lends them out as plain pointers and references, which
 * callers must not delete.
 */
#include "jobdaemon/JobCollection.h"

#include <utility>

namespace JobDaemon {

void JobCollection::Add(std::unique_ptr<Job> job)
{
    std::int64_t id = job->GetId();
    // For an id already held, try_emplace keeps the first job, and the new object is destroyed
    // with the parameter.
    jobs_.try_emplace(id, std::move(job));
}

bool JobCollection::Contains(std::int64_t jobId) const
{
    return jobs_.count(jobId) != 0;
}

Job* JobCollection::Find(std::int64_t jobId) const
{
    auto found = jobs_.find(jobId);
    return found == jobs_.end() ? nullptr : found->second.get();
}

void JobCollection::ForEach(const std::function<void(Job&)>& function) const
{
    for (const auto& [id, job] : jobs_)
        function(*job);
}

} // namespace JobDaemon

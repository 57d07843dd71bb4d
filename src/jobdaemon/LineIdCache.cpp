/*
 * Remembers line ids by job, type and account under one mutex. A caller must take Generation
 * before it looks an id up and hand it to Store, which drops the id if Invalidate ran in between.
 */
#include "jobdaemon/LineIdCache.h"

namespace JobDaemon {

std::optional<std::int64_t> LineIdCache::Find(std::int64_t jobId, int type,
                                              const std::string& account)
{
    std::lock_guard lock(mutex_);
    auto found = lineIds_.find(Key(jobId, type, account));
    if (found == lineIds_.end())
        return std::nullopt;
    return found->second;
}

std::uint64_t LineIdCache::Generation()
{
    std::lock_guard lock(mutex_);
    return generation_;
}

void LineIdCache::Store(std::int64_t jobId, int type, const std::string& account,
                        std::int64_t lineId, std::uint64_t generation)
{
    std::lock_guard lock(mutex_);
    if (generation != generation_)
        return;
    // A full map is emptied whole; the lost entries merely become misses in Find.
    if (lineIds_.size() >= MaximumEntries)
        lineIds_.clear();
    lineIds_[Key(jobId, type, account)] = lineId;
}

void LineIdCache::Invalidate()
{
    std::lock_guard lock(mutex_);
    lineIds_.clear();
    ++generation_;
}

} // namespace JobDaemon

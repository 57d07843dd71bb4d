// The row ids of job lines by (job, line type, outgoing account), remembered so that saving a
// recipient does not look its line up each time. Any change of a job's lines drops everything:
// the mapper calls Invalidate when it changes lines and again when that transaction ends, and a
// lookup made meanwhile is not stored (its generation is stale), so no id of a line that a
// rollback removed or a commit replaced survives.
//
// Thread-safe: every thread that saves recipients shares it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace JobDaemon {

class LineIdCache {
public:
    // Past this many entries the cache starts again empty.
    static constexpr std::size_t MaximumEntries = 20000;

    std::optional<std::int64_t> Find(std::int64_t jobId, int type, const std::string& account);
    // Take before the lookup whose result is stored.
    std::uint64_t Generation();
    // Remembers the id unless the lines changed since `generation` was taken.
    void Store(std::int64_t jobId, int type, const std::string& account, std::int64_t lineId,
               std::uint64_t generation);
    void Invalidate();

private:
    using Key = std::tuple<std::int64_t, int, std::string>;

    std::mutex mutex_; // guards lineIds_ and generation_
    std::map<Key, std::int64_t> lineIds_;
    std::uint64_t generation_ = 0;
};

} // namespace JobDaemon

// SendDaemon::MxCache: the MX host lists of domains looked up lately, so that a run of messages
// to one domain asks DNS once. Keys compare without regard to case. An entry answers for a fixed
// time limit after it was stored; only successful lookups are stored. One lock guards it; lists
// are copied in and out, so no caller holds a reference into the cache.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace SendDaemon {

class MxCache {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using TimeSource = std::function<TimePoint()>;

    static constexpr std::chrono::seconds kDefaultTimeLimit = std::chrono::hours(1);

    explicit MxCache(std::chrono::seconds timeLimit = kDefaultTimeLimit,
                     TimeSource now = &std::chrono::steady_clock::now);

    // True with `hosts` replaced by a copy of the domain's list while its entry is within the
    // time limit; false otherwise (an expired entry is dropped).
    bool Lookup(const std::string& domain, std::vector<std::string>& hosts);
    // Sets or replaces the domain's entry with a copy of `hosts`, good for the time limit.
    void Store(const std::string& domain, const std::vector<std::string>& hosts);

    std::chrono::seconds GetTimeLimit() const { return timeLimit_; }

private:
    struct Entry {
        std::vector<std::string> hosts;
        TimePoint expires;
    };

    void DropExpired(TimePoint now);

    const std::chrono::seconds timeLimit_;
    const TimeSource now_;
    std::mutex entriesMutex_; // guards entries_ and nextSweep_
    std::unordered_map<std::string, Entry> entries_;
    TimePoint nextSweep_;
};

// The process's cache, made on first use (safe against concurrent first calls), kept until exit.
MxCache& GetMxCache();

} // namespace SendDaemon

#include "senddaemon/MxCache.h"

#include "utility/text/AsciiCase.h"

namespace SendDaemon {

MxCache::MxCache(std::chrono::seconds timeLimit, TimeSource now)
    : timeLimit_(timeLimit), now_(std::move(now)), nextSweep_(now_() + timeLimit_)
{
}

bool MxCache::Lookup(const std::string& domain, std::vector<std::string>& hosts)
{
    // Domain names compare without case in ASCII letters only (RFC 4343).
    std::string key = ToLowerAscii(domain);
    TimePoint now = now_();
    std::lock_guard lock(entriesMutex_);
    auto found = entries_.find(key);
    if (found == entries_.end())
        return false;
    if (now >= found->second.expires) {
        entries_.erase(found);
        return false;
    }
    hosts = found->second.hosts;
    return true;
}

void MxCache::Store(const std::string& domain, const std::vector<std::string>& hosts)
{
    std::string key = ToLowerAscii(domain);
    TimePoint now = now_();
    std::lock_guard lock(entriesMutex_);
    DropExpired(now);
    entries_.insert_or_assign(std::move(key), Entry{hosts, now + timeLimit_});
}

// Domains that are never asked for again would otherwise stay for the whole run; one sweep per
// time limit keeps the map to the domains of about two time limits at most.
void MxCache::DropExpired(TimePoint now)
{
    if (now < nextSweep_)
        return;
    std::erase_if(entries_, [now](const auto& entry) { return now >= entry.second.expires; });
    nextSweep_ = now + timeLimit_;
}

MxCache& GetMxCache()
{
    static MxCache cache;
    return cache;
}

} // namespace SendDaemon

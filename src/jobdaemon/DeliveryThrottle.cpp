/*
 * Works out how many messages may go out now from the mapper's rules and counts, and passes new
 * deliveries and departures on to it. The rules are fetched again on each call that needs them, so
 * the class holds nothing that could go stale. Keys without rules are not limited, and nothing is
 * recorded for them.
 */
#include "jobdaemon/DeliveryThrottle.h"

#include <algorithm>

namespace JobDaemon {

DeliveryThrottle::DeliveryThrottle(DeliveryThrottleMapper& mapper) : mapper_(mapper) {}

std::vector<ThrottleRule> DeliveryThrottle::GetRules(const std::string& key)
{
    return mapper_.GetRules(key);
}

void DeliveryThrottle::SetRules(const std::string& key, const std::vector<ThrottleRule>& rules)
{
    mapper_.SetRules(key, rules);
}

int DeliveryThrottle::GetAllowedCount(const std::string& key, int wanted, int queued)
{
    if (wanted < 1)
        return 0;
    int allowed = wanted;
    // The tightest rule wins: with 10 wanted and rules that leave 7 and 3, `allowed` goes from 10
    // to 7 to 3.
    for (const ThrottleRule& rule : mapper_.GetRules(key)) {
        // The larger count, not the sum, since one message can appear in both: 5 handed over and 3
        // departed count as 5, not 8.
        int delivered = std::max(mapper_.GetDeliveredCount(key, rule.GetTimeUnitMinutes()),
                                 mapper_.GetDepartedCount(key, rule.GetTimeUnitMinutes()));
        allowed = std::min(allowed, rule.GetRemaining(wanted, queued, delivered));
    }
    return allowed;
}

void DeliveryThrottle::RecordDeliveries(const std::string& key, int count)
{
    if (count >= 1 && !mapper_.GetRules(key).empty())
        mapper_.RecordDeliveries(key, count);
}

void DeliveryThrottle::RecordDepartures(const std::string& key,
                                        const std::vector<boost::posix_time::ptime>& times)
{
    if (!times.empty() && !mapper_.GetRules(key).empty())
        mapper_.RecordDepartures(key, times);
}

int DeliveryThrottle::GetLongestTimeUnit(const std::string& key)
{
    int longest = 0;
    for (const ThrottleRule& rule : mapper_.GetRules(key))
        longest = std::max(longest, rule.GetTimeUnitMinutes());
    return longest;
}

void DeliveryThrottle::PurgeDeliveries(const std::string& key)
{
    // Purging by the longest window keeps what the shorter ones need as well. Without rules the
    // window is 0 minutes, so everything dated before now goes.
    mapper_.PurgeDeliveries(key, GetLongestTimeUnit(key));
}

} // namespace JobDaemon

// The delivery throttle: how many messages may leave through one outgoing account now, given its
// rules and what was recorded within each rule's window. A message counts from when it was handed
// to the outbox (a delivery) and again from when it left (a departure), and a window holds the
// larger of the two counts: a message that leaves late, after a restart or behind a slow server,
// still counts for a whole window from its departure, as the server counts it. It keeps no state
// of its own; the rules, deliveries and departures live behind a DeliveryThrottleMapper.
#pragma once

#include "jobdaemon/DeliveryThrottleMapper.h"
#include "jobdaemon/ThrottleRule.h"

#include <string>
#include <vector>

namespace JobDaemon {

class DeliveryThrottle {
public:
    explicit DeliveryThrottle(DeliveryThrottleMapper& mapper);

    std::vector<ThrottleRule> GetRules(const std::string& key);
    void SetRules(const std::string& key, const std::vector<ThrottleRule>& rules);

    // How many of `wanted` further messages may be handed over now while `queued` wait in the
    // account's queue: the smallest remainder over the key's rules, `wanted` without rules, 0
    // (without reading anything) when nothing is wanted. Each rule counts the larger of the
    // deliveries and the departures within its window.
    int GetAllowedCount(const std::string& key, int wanted, int queued);
    // Records `count` deliveries made now, when there is at least one and the key has a rule.
    void RecordDeliveries(const std::string& key, int count);
    // Records a departure at each of the times, when there is one and the key has a rule.
    void RecordDepartures(const std::string& key,
                          const std::vector<boost::posix_time::ptime>& times);
    // The longest window among the key's rules in minutes; 0 without rules.
    int GetLongestTimeUnit(const std::string& key);
    // Forgets the deliveries and departures that have left the key's longest window.
    void PurgeDeliveries(const std::string& key);

private:
    DeliveryThrottleMapper& mapper_;
};

} // namespace JobDaemon

// The delivery throttle: how many messages may leave through one outgoing account now, given its
// rules and the deliveries recorded within each rule's window. It keeps no state of its own; the
// rules and deliveries live behind a DeliveryThrottleMapper.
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
    // (without reading anything) when nothing is wanted.
    int GetAllowedCount(const std::string& key, int wanted, int queued);
    // Records `count` deliveries made now, when there is at least one and the key has a rule.
    void RecordDeliveries(const std::string& key, int count);
    // The longest window among the key's rules in minutes; 0 without rules.
    int GetLongestTimeUnit(const std::string& key);
    // Forgets the deliveries that have left the key's longest window.
    void PurgeDeliveries(const std::string& key);

private:
    DeliveryThrottleMapper& mapper_;
};

} // namespace JobDaemon

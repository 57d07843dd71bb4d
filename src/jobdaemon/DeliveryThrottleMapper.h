// Where throttle rules and recorded deliveries are kept, per key (an outgoing account id; keys
// compare exactly, letter case included). The delivery throttle works only through this.
#pragma once

#include "jobdaemon/ThrottleRule.h"

#include <string>
#include <vector>

namespace JobDaemon {

class DeliveryThrottleMapper {
public:
    virtual ~DeliveryThrottleMapper() = default;

    virtual std::vector<ThrottleRule> GetRules(const std::string& key) = 0;
    // Replaces every rule of the key, all or nothing.
    virtual void SetRules(const std::string& key, const std::vector<ThrottleRule>& rules) = 0;
    // The deliveries recorded for the key within the last `minutes`, a delivery dated exactly
    // `minutes` ago included; 0 when there are none.
    virtual int GetDeliveredCount(const std::string& key, int minutes) = 0;
    // Records `count` deliveries made now.
    virtual void RecordDeliveries(const std::string& key, int count) = 0;
    // Forgets the key's deliveries dated before `minutes` ago.
    virtual void PurgeDeliveries(const std::string& key, int minutes) = 0;
};

} // namespace JobDaemon

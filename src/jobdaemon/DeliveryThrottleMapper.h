// Where throttle rules, recorded deliveries and departures are kept, per key (an outgoing account
// id; keys compare exactly, letter case included). A delivery is recorded when a message is handed
// to the outbox, a departure when the transport reports it sent. The delivery throttle works only
// through this.
#pragma once

#include "jobdaemon/ThrottleRule.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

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
    // Forgets the key's deliveries and departures dated before `minutes` ago.
    virtual void PurgeDeliveries(const std::string& key, int minutes) = 0;
    // The departures recorded for the key within the last `minutes`, one dated exactly `minutes`
    // ago included; 0 when there are none.
    virtual int GetDepartedCount(const std::string& key, int minutes) = 0;
    // Records one departure at each of the times, all or nothing.
    virtual void RecordDepartures(const std::string& key,
                                  const std::vector<boost::posix_time::ptime>& times) = 0;
};

} // namespace JobDaemon

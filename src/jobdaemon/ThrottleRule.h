// One throttle rule of an outgoing account: at most N deliveries within any window of T minutes.
#pragma once

namespace JobDaemon {

class ThrottleRule {
public:
    ThrottleRule(int maxDeliveryCount, int timeUnitMinutes);

    int GetMaxDeliveryCount() const { return maxDeliveryCount_; }
    int GetTimeUnitMinutes() const { return timeUnitMinutes_; }

    // How many of `wanted` further messages this rule lets through while `queued` messages wait
    // and `delivered` were recorded within its window: never below 0, never more than the rule's
    // maximum leaves.
    int GetRemaining(int wanted, int queued, int delivered) const;

    bool operator==(const ThrottleRule&) const = default;

private:
    int maxDeliveryCount_;
    int timeUnitMinutes_;
};

} // namespace JobDaemon

#include "jobdaemon/ThrottleRule.h"

#include <algorithm>
#include <cstdint>

namespace JobDaemon {

ThrottleRule::ThrottleRule(int maxDeliveryCount, int timeUnitMinutes)
    : maxDeliveryCount_(maxDeliveryCount), timeUnitMinutes_(timeUnitMinutes)
{
}

// In 64 bits, and negative counts read as 0: no arithmetic can turn a spent rule into room.
int ThrottleRule::GetRemaining(int wanted, int queued, int delivered) const
{
    std::int64_t left =
        std::int64_t{maxDeliveryCount_} - std::max(queued, 0) - std::max(delivered, 0);
    return static_cast<int>(std::max<std::int64_t>(std::min<std::int64_t>(wanted, left), 0));
}

} // namespace JobDaemon

/*
 * Holds the data of one broadcast, fixed at construction, and answers the questions that depend on
 * the current time. Both answers rest on IsInFuture, which asks the clock anew at each call.
 */
#include "deliverydaemon/ScheduledBroadcast.h"

#include "utility/time/Clock.h"
#include "utility/time/TimeFormat.h"

#include <boost/format.hpp>

#include <utility>

namespace DeliveryDaemon {

namespace {

const char* const kBroadcastJobName = "Message to subscribers";

} // namespace

ScheduledBroadcast::ScheduledBroadcast(std::string templateUri, BroadcastTarget target,
                                       StringList outAccountIds, std::string returnPath,
                                       boost::posix_time::ptime dispatchTime)
    : templateUri_(std::move(templateUri)), target_(std::move(target)),
      outAccountIds_(std::move(outAccountIds)), returnPath_(std::move(returnPath)),
      dispatchTime_(dispatchTime)
{
}

bool ScheduledBroadcast::IsInFuture() const
{
    // A dispatch time equal to now is no longer in the future, which agrees with the "<=" of
    // SchedulerMapper::GetDue.
    return dispatchTime_ > Clock::Instance().Now();
}

// The name is worked out at each call, so two calls on either side of the dispatch time give
// different texts.
std::string ScheduledBroadcast::GetJobName() const
{
    if (!IsInFuture())
        return kBroadcastJobName;
    return (boost::format("%1% scheduled for %2%") % kBroadcastJobName %
            FormatTimeIso(dispatchTime_))
        .str();
}

} // namespace DeliveryDaemon

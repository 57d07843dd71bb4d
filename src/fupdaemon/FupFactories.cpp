/*
 * Builds a list's dispatcher from the follow-ups its view returns at that moment.
 */
#include "fupdaemon/FupFactories.h"

#include "fupdaemon/FollowUpSchedule.h"

namespace FupDaemon {

std::shared_ptr<FupDispatcher> ScheduleBasedFupDispatcherFactory::Create(TargetListInfo& list)
{
    return std::make_shared<FollowUpSchedule>(list.GetFollowUps());
}

} // namespace FupDaemon

/*
 * Hands the mail cycle a function that builds the follow-up run's parts from the registry at each
 * call, so no messenger outlives its run.
 */
#include "fupdaemon/FollowUpStage.h"

#include "fupdaemon/MailingListInfo.h"
#include "fupdaemon/RunFollowUps.h"

#include "deliverydaemon/Messenger.h"
#include "engine/EngineRegistry.h"
#include "receivedaemon/IncomingMailManager.h"

namespace {

bool RunFollowUpsOfRegistry(EngineRegistry& registry, const AbortTest& stop)
{
    DeliveryDaemon::Messenger messenger(
        registry.GetBlockedAddresses(),
        registry.GetStore<DeliveryDaemon::IJobStore>(EngineStoreSlot::JobStore),
        registry.GetTemplateRepository());
    MailingListInfoFactory listInfos(GetIncomingMailManager(registry));
    // The callback holds the local messenger by reference, so it is valid only while this call
    // lasts.
    return FupDaemon::RunFollowUps(stop, listInfos, registry.GetMailingLists(), messenger,
                                   [&messenger] { messenger.Discard(); });
}

} // namespace

void AddFollowUpStage(MailCycleWork& work)
{
    work.runFollowUps = RunFollowUpsOfRegistry;
}

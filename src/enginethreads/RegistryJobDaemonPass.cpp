/*
 * Runs a single pass of job upkeep and sending over a registry's stores, and wraps that pass as a
 * callable for a thread.
 */
#include "enginethreads/RegistryJobDaemonPass.h"

#include "deliverydaemon/BroadcastScheduler.h"
#include "engine/EngineRegistry.h"
#include "enginethreads/JobAccountSync.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/JobManagerStore.h"

void RunRegistryJobDaemonPass(EngineRegistry& registry)
{
    JobDaemon::JobManager& manager = JobDaemon::GetJobManager(registry);
    // Done ahead of the scheduler's tick, so that the tick works with accounts that were just
    // synced.
    SyncJobOutAccounts(BuildListOutAccountMap(registry.GetMailingLists()),
                       [&manager](const JobVisitor& visit) { manager.ForEachJob(visit); });
    // Read on every pass so that a change in the settings takes effect within a second.
    JobDaemon::ApplyRetrySettings(manager);
    DeliveryDaemon::GetBroadcastScheduler(registry).DispatchDue();
    manager.RunScheduler();
}

JobDaemonPass MakeRegistryJobDaemonPass(EngineRegistry& registry)
{
    // The callable keeps only a reference, so the registry must outlive it.
    return [&registry] { RunRegistryJobDaemonPass(registry); };
}

void EnsureBroadcastStores(EngineRegistry& registry)
{
    if (!registry.HasStoreBuilder(EngineStoreSlot::BroadcastScheduler))
        DeliveryDaemon::RegisterBroadcastStores(registry);
}

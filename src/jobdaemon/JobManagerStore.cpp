#include "jobdaemon/JobManagerStore.h"

#include "jobdaemon/JobStore.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <memory>

namespace JobDaemon {

JobManagerStore::JobManagerStore(const std::filesystem::path& dataFolder,
                                 ITemplateSource& templateSource, IQueue& queue)
    : path_(dataFolder / "jobs.db3"), manager_(path_, templateSource, queue)
{
}

// The send daemon's slot starts first, so its outboxes are in order (messages left in flight by
// a stop are queued again) before they are read here. The failures journalled before the stop
// are booked now, so they get their retry time from the user's settings, as later ones do.
void JobManagerStore::Start()
{
    ApplyRetrySettings(manager_);
    manager_.SynchronizeEnqueuedRecipients();
}

void JobManagerStore::Close()
{
    manager_.Close();
}

void JobManagerStore::Reopen()
{
    manager_.Open(path_);
}

void RegisterJobStore(EngineRegistry& registry)
{
    registry.RegisterStore(
        EngineStoreSlot::JobStore, [](EngineContext& context) -> std::unique_ptr<IEngineStore> {
            auto* queue =
                dynamic_cast<IQueue*>(context.GetSlotStore(EngineStoreSlot::OutgoingMailQueue));
            if (!queue)
                return nullptr;
            return std::make_unique<JobStore>(context.GetDataFolder(),
                                              context.GetTemplateRepository(), *queue);
        });
}

JobManager& GetJobManager(EngineRegistry& registry)
{
    return registry.GetStore<JobManagerStore>(EngineStoreSlot::JobStore).GetManager();
}

void ApplyRetrySettings(JobManager& manager)
{
    manager.SetRetryInterval(
        boost::posix_time::seconds(GetSettingInt(Settings::Service::MinSendRetry)));
    manager.SetMaxRetryCount(GetSettingInt(Settings::Service::OutgoingRetryCount));
}

} // namespace JobDaemon

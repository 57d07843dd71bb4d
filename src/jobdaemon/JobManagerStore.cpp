#include "jobdaemon/JobManagerStore.h"

#include "jobdaemon/JobStore.h"

#include <memory>

namespace JobDaemon {

JobManagerStore::JobManagerStore(const std::filesystem::path& dataFolder,
                                 ITemplateSource& templateSource, IQueue& queue)
    : path_(dataFolder / "jobs.db3"), manager_(path_, templateSource, queue)
{
}

// The send daemon's slot starts first, so its outboxes are in order (messages left in flight by
// a stop are queued again) before they are read here.
void JobManagerStore::Start()
{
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

} // namespace JobDaemon

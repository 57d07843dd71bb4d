// The job store in the engine's context: the job manager over "jobs.db3" in the data folder, fed
// by the context's outgoing mail queue and reading templates from its template repository. It
// enters the context through the engine's job store slot (RegisterJobStore) and follows the
// context: once every store is built it matches its enqueued recipients with the messages still
// in the outboxes, and it closes and reopens with the others.
#pragma once

#include "engine/EngineRegistry.h"
#include "engine/EngineStore.h"
#include "jobdaemon/JobManager.h"

#include <filesystem>

namespace JobDaemon {

class JobManagerStore : public IEngineStore {
public:
    JobManagerStore(const std::filesystem::path& dataFolder, ITemplateSource& templateSource,
                    IQueue& queue);

    JobManager& GetManager() { return manager_; }

    void Start() override;
    void Close() override;
    void Reopen() override;

private:
    std::filesystem::path path_;
    JobManager manager_;
};

// Registers the builder of the job store slot, which makes the job store of the rest of the
// program (JobStore.h) on this base; the slot stays empty while the context has no outgoing mail
// queue.
void RegisterJobStore(EngineRegistry& registry);
// The job manager of the registry's context; the Internal error while the slot is empty.
JobManager& GetJobManager(EngineRegistry& registry);
// Gives the manager the retry interval and retry count of the program's settings.
void ApplyRetrySettings(JobManager& manager);

} // namespace JobDaemon

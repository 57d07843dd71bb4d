// The broadcast scheduler: the broadcast editor hands it each broadcast it sends, and the job
// daemon thread asks it about once a second to dispatch the broadcasts that have fallen due.
// Each broadcast is a row of "scheduler.db3" from scheduling until its dispatch; the dispatcher
// creates its job when it is scheduled and fills it when it falls due.
//
// Scheduling (the editor's thread) and dispatching (the job daemon thread) may run at the same
// time; each thread has its own connection to the file, and the dispatcher serialises its
// messenger.
#pragma once

#include "deliverydaemon/BroadcastDispatcher.h"
#include "deliverydaemon/ScheduledBroadcast.h"
#include "deliverydaemon/SchedulerMapper.h"

#include "engine/EngineRegistry.h"
#include "engine/EngineStore.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>

namespace DeliveryDaemon {

class Scheduler : public IEngineStore {
public:
    // Opens the database at the path. The dispatcher is not owned and must outlive the scheduler.
    Scheduler(const std::filesystem::path& databasePath, Dispatcher& dispatcher);

    // The job first, then the row: when the job cannot be made, the failure reaches the caller
    // and no row is stored.
    void Schedule(const ScheduledBroadcast& broadcast);
    // Each due row in turn: dispatched, then deleted. A row that cannot be read is logged once
    // and set aside; the others still go. Failures to read or delete rows reach the caller, who
    // tries again later.
    void DispatchDue();

    void Reopen(const std::filesystem::path& databasePath);
    void Close() override;
    // Opens the same file again.
    void Reopen() override;

private:
    Dispatcher& dispatcher_;
    SchedulerMapper mapper_;
    std::filesystem::path path_;
    std::mutex setAsideMutex_;        // guards setAside_
    std::set<std::int64_t> setAside_; // unreadable rows already logged
};

// Puts the broadcast dispatcher and the scheduler (on "scheduler.db3" of the data folder) into
// the registry's slots, to be built with the context; before its first use. The context's job
// store must serve both the messenger (DeliveryDaemon::IJobStore) and the deletion of jobs
// (ITemplateJobDeleter).
void RegisterBroadcastStores(EngineRegistry& registry);

// The scheduler of the registry's context; the Internal error when none was registered.
Scheduler& GetBroadcastScheduler(EngineRegistry& registry = EngineRegistry::Instance());

} // namespace DeliveryDaemon

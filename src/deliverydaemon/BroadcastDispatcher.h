// The broadcast dispatcher: at scheduling time it creates a broadcast's job (named and
// configured by the target, without recipients, committed at once so it shows among the jobs);
// when the broadcast falls due it adds the target's members to that job and commits. It keeps
// one messenger for the life of the engine's stores; scheduling (the broadcast editor's thread)
// and dispatching (the job daemon thread) take turns on it under one mutex.
#pragma once

#include "deliverydaemon/Messenger.h"
#include "deliverydaemon/ScheduledBroadcast.h"

#include "datalayer/CMailingList.h"
#include "engine/EngineStore.h"
#include "engine/TemplateRepository.h"
#include "jobdaemon/MessengerJobStore.h"
#include "engine/TemplateJobDeleter.h"
#include "memberdaemon/BlockedAddressMapper.h"

#include <memory>
#include <mutex>

namespace DeliveryDaemon {

class Dispatcher {
public:
    virtual ~Dispatcher() = default;

    // Creates the broadcast's job; a failure reaches the caller, and nothing of it stays.
    virtual void Schedule(const ScheduledBroadcast& broadcast) = 0;
    // Adds the recipients of a due broadcast to its job. True when the broadcast is done with
    // (dispatched, or impossible to dispatch) and its row may go.
    virtual bool Dispatch(const ScheduledBroadcast& broadcast) = 0;
};

class BroadcastDispatcher : public Dispatcher, public IEngineStore {
public:
    // None of the stores is owned; all must outlive the dispatcher. `jobDeleter` is the main
    // job store's face that deletes jobs.
    BroadcastDispatcher(DataLayer::BlockedAddressMapper& blockedAddresses, IJobStore& jobStore,
                        ITemplateJobDeleter& jobDeleter, TemplateRepository& templates,
                        DataLayer::CMailingLists& lists);
    ~BroadcastDispatcher() override;

    void Schedule(const ScheduledBroadcast& broadcast) override;
    // Errors are logged and never leave; the job of a broadcast that cannot be dispatched is
    // deleted. A job that already has recipients was dispatched before (its row outlived the
    // dispatch): nothing is added again.
    bool Dispatch(const ScheduledBroadcast& broadcast) override;

    // Drops the messenger with any work it has not committed.
    void Close() override;
    // A new messenger on the stores given at construction.
    void Reopen() override;
    // A new messenger on these stores, which from then on are the dispatcher's.
    void Reopen(DataLayer::BlockedAddressMapper& blockedAddresses, IJobStore& jobStore,
                ITemplateJobDeleter& jobDeleter, TemplateRepository& templates,
                DataLayer::CMailingLists& lists);

    struct Stores {
        DataLayer::BlockedAddressMapper& blockedAddresses;
        IJobStore& jobStore;
        ITemplateJobDeleter& jobDeleter;
        TemplateRepository& templates;
        DataLayer::CMailingLists& lists;
    };
    struct Impl;

private:
    bool DispatchDue(Impl& impl, const ScheduledBroadcast& broadcast);

    std::mutex messengerMutex_; // guards stores_ and impl_, whose messenger one thread may use
    std::unique_ptr<Stores> stores_;
    std::unique_ptr<Impl> impl_; // null while closed
};

} // namespace DeliveryDaemon

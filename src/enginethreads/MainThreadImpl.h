// The main engine thread: runs the main engine loop with the mail cycle's stages and, beside it,
// the send thread and the job daemon thread. RunNow passes the user's request to the running
// loop through the settings it polls.
#pragma once

#include "engine/EngineThreads.h"
#include "engine/JobStoreUpdater.h"
#include "engine/MailCycle.h"
#include "enginethreads/JobSignalHandlers.h"
#include "enginethreads/SendResultHandler.h"
#include "enginethreads/SideThreads.h"

#include <memory>

class EngineRegistry;
namespace DataLayer {
class CMailingLists;
}

// What the main engine thread needs of the job store, given by the store's owner: its signal
// hub, its job lookup, the outgoing accounts' display names, and the store that pending mail is
// kept in step with the data in (the job store updater's target). Without a hub the thread
// connects nothing to the store's signals; without a target it keeps no updater.
struct EngineJobStoreHooks {
    JobDaemon::Signals* signals = nullptr;
    SendResultHandler::JobFinder findJob;
    AccountCompleteThrottleLogger::DisplayNameReader readDisplayName;
    JobStoreUpdater::ITargetJobStore* updaterTarget = nullptr;
};

class MainThreadImpl : public EngineThreadImpl {
public:
    MainThreadImpl(EngineRegistry& registry, MailCycleWork work, SendLoopRun sendLoop,
                   JobDaemonPass jobDaemonPass);
    // The same, connected to the job store's signals for the object's life, with the job store
    // updater over the registry's change signals and templates; `lists` are the lists whose
    // members and action logs the send results update.
    MainThreadImpl(EngineRegistry& registry, MailCycleWork work, SendLoopRun sendLoop,
                   JobDaemonPass jobDaemonPass, const EngineJobStoreHooks& jobStore,
                   DataLayer::CMailingLists& lists);
    ~MainThreadImpl() override;

    // A send-only cycle ("SendOnce" 1) or a full one ("LastCompleted" 0), picked up within a
    // second, also while the engine is paused for the send-only one.
    void RunNow(bool sendOnly) override;

protected:
    void ThreadMain(Engine& list) override;

private:
    EngineRegistry& registry_;
    MailCycleWork work_;
    SendLoopRun sendLoop_;
    JobDaemonPass jobDaemonPass_;
    std::unique_ptr<SendResultHandler> sendResults_;
    std::unique_ptr<JobSignalHandlers> jobSignals_;
    std::unique_ptr<AccountCompleteThrottleLogger> throttleLogger_;
    std::unique_ptr<JobStoreUpdater> jobStoreUpdater_;
};

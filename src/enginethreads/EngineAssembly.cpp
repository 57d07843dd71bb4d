/*
 * Wires the mail engine's parts to one registry and leaves behind a factory that builds the
 * engine's threads. InstallEngine sets the process-wide hooks, registers the stores, fills in a
 * missing job daemon pass and display-name reader, and sets the factory last. When the factory
 * runs, it builds the mail cycle's stages, completes the job store hooks from the registry and
 * adds the main engine thread. The lambdas hold the registry by reference, so it must outlive the
 * factory and the engines made by it.
 */
#include "enginethreads/EngineAssembly.h"

#include "applydaemon/BuiltInRules.h"
#include "clicktracking/LinkTrackingVariables.h"
#include "deliverydaemon/ReceivedMailProcessing.h"
#include "engine/DialUpConnection.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineThreads.h"
#include "enginethreads/RegistryJobDaemonPass.h"
#include "enginethreads/SendDaemonMessageHandler.h"
#include "enginethreads/SendDaemonStore.h"
#include "enginethreads/SendLoop.h"
#include "fupdaemon/FollowUpStage.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/JobManagerStore.h"
#include "jobdaemon/JobStore.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountTypeList.h"
#include "receivedaemon/IncomingMailManager.h"
#include "receivedaemon/IncomingMailStages.h"
#include "utility/log/Log.h"
#include "utility/process/ThreadCounter.h"
#include "utility/settings/Settings.h"
#include "utility/text/VariablePlaceholder.h"

#include <exception>
#include <memory>

namespace {

bool CurrentThreadNumber(std::string& number)
{
    return GetThreadCounter().GetCurrentThreadNumber(number);
}

MailCycleWork BuildCycleWork()
{
    MailCycleWork work;
    AddDialUpStages(work);
    AddIncomingMailStages(work);
    AddProcessingStage(work);
    AddFollowUpStage(work);
    work.countMailingLists = [](EngineRegistry& registry) {
        return static_cast<std::size_t>(registry.GetMailingLists().GetCount());
    };
    return work;
}

// The registry's job store, for what the caller did not give.
EngineJobStoreHooks CompleteJobStoreHooks(EngineRegistry& registry, EngineJobStoreHooks hooks)
{
    JobStore& store = registry.GetStore<JobStore>(EngineStoreSlot::JobStore);
    // The signals and the job lookup are replaced together, so that both belong to the same job
    // manager; a lookup given without signals is overwritten.
    if (!hooks.signals) {
        hooks.signals = &store.GetManager().GetSignals();
        hooks.findJob = [&store](std::int64_t jobId) { return store.GetManager().FindJob(jobId); };
    }
    // Decided apart from the signals: a caller may give its own signals and still get the
    // registry's store as the updater's target.
    if (!hooks.updaterTarget)
        hooks.updaterTarget = &store;
    return hooks;
}

} // namespace

// The handler is made in the first call and keeps that call's daemon, lists and thread counter, so
// later calls must come with the same registry.
bool RunRegistrySendLoop(EngineRegistry& registry, bool continuous)
{
    SendDaemon::CSendDaemon& daemon = GetRegistrySendDaemon(registry);
    // One for the process: the daemon refuses a second registration of the same handler.
    static CSendDaemonMessageHandler handler(daemon, registry.GetMailingLists(),
                                             registry.GetThreadCounter());
    // The job manager is looked up at each question, inside the try, so a failing lookup and a
    // failing count both end as false and do not leave the send loop.
    return RunSendLoop(daemon, handler, continuous, [&registry](int& count) {
        try {
            return JobDaemon::GetJobManager(registry).GetUnsentCount(count);
        } catch (const std::exception&) {
            return false; // no job store (no outgoing queue): nothing was held back by it
        }
    });
}

void InstallEngine(EngineRegistry& registry, JobDaemonPass jobDaemonPass,
                   EngineJobStoreHooks jobStore)
{
    SetVariablePlaceholderDelimiters("$(", ")");
    SetLogThreadNumberSource(&CurrentThreadNumber);
    LoadSupportAddressSetting();
    ApplyDaemon::InstallBuiltInRuleSets();
    LinkTracker::InstallLinkTracking();
    RegisterIncomingMailManager(registry, ReceiveDaemon::CreateAccountByTypeName);
    RegisterSendDaemonStore(registry);
    JobDaemon::RegisterJobStore(registry);
    EnsureBroadcastStores(registry);
    if (!jobDaemonPass)
        jobDaemonPass = MakeRegistryJobDaemonPass(registry);
    // Filled in before the factory copies the hooks; set afterwards, the reader would not reach
    // the engine.
    if (!jobStore.readDisplayName)
        jobStore.readDisplayName = [&registry](const std::string& accountId) {
            std::string name;
            if (!GetRegistrySendDaemon(registry).GetAccountValue(accountId, "DisplayName", name))
                return std::string("?");
            return name;
        };
    // The factory owns its copies of the pass and the hooks and hands out further copies, so it
    // can build more than one engine. The hooks are completed here and not at installation, which
    // puts off the job store's use until an engine is made.
    SetEngineFactory([&registry, pass = std::move(jobDaemonPass), jobStore](Engine& engine) {
        engine.Add(std::make_unique<MainThreadImpl>(
            registry, BuildCycleWork(),
            [&registry](bool continuous) { return RunRegistrySendLoop(registry, continuous); },
            pass, CompleteJobStoreHooks(registry, jobStore), registry.GetMailingLists()));
        engine.Add(MakeHangUpOnStop());
    });
}

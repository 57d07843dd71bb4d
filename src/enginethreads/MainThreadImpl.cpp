/*
 * Holds what the main engine thread runs and what it connects to the job store. The longer
 * constructor builds the optional helpers from the hooks it is given, and ThreadMain hands the
 * mail cycle and two side threads to the main engine loop. RunNow only writes settings and does
 * not touch the loop itself.
 */
#include "enginethreads/MainThreadImpl.h"

#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "engine/MainEngineLoop.h"
#include "memberdaemon/SqliteMemberMapper.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

MainThreadImpl::MainThreadImpl(EngineRegistry& registry, MailCycleWork work, SendLoopRun sendLoop,
                               JobDaemonPass jobDaemonPass)
    : registry_(registry), work_(std::move(work)), sendLoop_(std::move(sendLoop)),
      jobDaemonPass_(std::move(jobDaemonPass))
{
}

MainThreadImpl::MainThreadImpl(EngineRegistry& registry, MailCycleWork work, SendLoopRun sendLoop,
                               JobDaemonPass jobDaemonPass, const EngineJobStoreHooks& jobStore,
                               DataLayer::CMailingLists& lists)
    : MainThreadImpl(registry, std::move(work), std::move(sendLoop), std::move(jobDaemonPass))
{
    // Independent of the signals: a target without a signal hub still gets its updater. The
    // lambdas keep `lists` by reference, so the lists must outlive this object.
    if (jobStore.updaterTarget)
        jobStoreUpdater_ = std::make_unique<JobStoreUpdater>(
            *jobStore.updaterTarget, registry.GetDataChangeSignals(),
            registry.GetTemplateRepository().GetSignals(),
            [&lists](const std::string& listGuid, const std::string& email) {
                // The mapper is fetched at each question and may be null; the answer is then "not
                // a member".
                const auto& members = lists.GetMemberMapper();
                return members && members->ContainsEmail(listGuid, email);
            },
            [&lists](const std::vector<std::string>& addresses) {
                const auto& members = lists.GetMemberMapper();
                return members ? members->FindStoredSpellings(addresses)
                               : std::vector<std::string>();
            });
    if (!jobStore.signals)
        return;
    // Made before the signal handlers, which refer to it. The members are declared in the same
    // order, so destruction disconnects the handlers first and no signal reaches a destroyed
    // result handler.
    sendResults_ = std::make_unique<SendResultHandler>(jobStore.findJob, lists);
    jobSignals_ = std::make_unique<JobSignalHandlers>(*jobStore.signals, *sendResults_);
    throttleLogger_ = std::make_unique<AccountCompleteThrottleLogger>(jobStore.readDisplayName,
                                                                      *jobStore.signals);
}

MainThreadImpl::~MainThreadImpl() = default;

void MainThreadImpl::RunNow(bool sendOnly)
{
    if (sendOnly)
        SetSettingInt(1, Settings::Service::SendOnce);
    else
        SetSettingInt(0, Settings::Service::LastCompleted);
}

void MainThreadImpl::ThreadMain(Engine& /*list*/)
{
    // Both bodies reach the send loop and the daemon pass through `this`, so this object must
    // outlive the side threads.
    std::vector<std::function<void()>> sideThreads;
    sideThreads.emplace_back([this] { SendThreadMain(sendLoop_); });
    sideThreads.emplace_back([this] { JobDaemonThreadMain(jobDaemonPass_); });
    MainEngineLoop(registry_, work_, std::move(sideThreads)).Run();
}

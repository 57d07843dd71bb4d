// One mail cycle: dial-up, preparation, download of new mail, processing of the received
// messages, follow-ups and removal of processed mail from the servers, with a status code posted
// as each stage begins. A send-only cycle, requested by the user, runs preparation and
// processing alone, even while the engine is paused.
//
// The stages' work comes from the components that do it (incoming accounts, the rules engine,
// follow-ups, dial-up), handed in as MailCycleWork when the engine threads are built; a stage
// whose work is not given does nothing. Every stage catches its own failure, logs it with the
// stage's text (HandleEngineException) and lets the next stage run unless the engine was paused
// or asked to stop meanwhile; the last failure decides how the cycle ends.
#pragma once

#include "engine/EngineException.h"

#include <cstddef>
#include <functional>

class EngineRegistry;

// Asked between units of work: true when the work is to stop (IsAborted).
using AbortTest = std::function<bool()>;

struct MailCycleWork {
    // Connects a configured dial-up connection before the cycle; false with the reason as the
    // calling thread's last error. The cycle runs anyway, opened (status 1) before the failure
    // is logged, so that the failure counts as the cycle's error wherever errors are shown.
    std::function<bool(EngineRegistry&)> dialUp;
    // Hangs up what dialUp connected, after the cycle.
    std::function<void(EngineRegistry&)> hangUp;
    // The number of mailing lists and autoresponders; a cycle without any has nothing to do.
    std::function<std::size_t(EngineRegistry&)> countMailingLists;
    // Downloads new mail into the inbox; false when it stopped early.
    std::function<bool(EngineRegistry&)> downloadNewMail;
    // Runs every received message through the lists bound to its account.
    std::function<void(EngineRegistry&)> processNewMessages;
    // Sends the follow-ups that have fallen due; true when the abort test stopped it.
    std::function<bool(EngineRegistry&, const AbortTest&)> runFollowUps;
    // Removes processed messages from the servers; false when it stopped early.
    std::function<bool(EngineRegistry&)> removeProcessedMessages;
};

class MailCycle {
public:
    MailCycle(EngineRegistry& registry, MailCycleWork work);

    // A whole cycle, or a send-only one; the cycle's result. Failures outside the stages
    // (dial-up, preparation) propagate.
    CycleResult RunEngineCycle(bool sendOnly);
    // RunEngineCycle(true) with the engine resumed for its run; the pause flag is restored
    // afterwards, also when the cycle raises.
    CycleResult RunSendOnlyCycle();
    // The closing log line, status code and settings of the result, then the hang-up.
    void FinishEngineCycle(CycleResult result);

    // The opening log line, log trimming and revalidation of the list store, then status 1
    // unless the cycle was `opened` already; false when there are no lists or the engine was
    // paused or stopped.
    bool PrepareCycle(bool opened = false);
    // Each posts its status and runs its work; false when the cycle is to end here.
    bool DownloadStage(CycleResult& result);
    bool ProcessStage(CycleResult& result);
    bool FollowUpStage(CycleResult& result);
    bool RemoveStage(CycleResult& result);

private:
    EngineRegistry& registry_;
    MailCycleWork work_;
};

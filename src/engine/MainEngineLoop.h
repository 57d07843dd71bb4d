// The body of the main engine thread. It starts the engine's side threads (the send thread and
// the job daemon thread, handed in by whoever builds the engine threads), then once a second,
// while cycles are enabled, runs the mail cycle that is due (a full one by the check schedule,
// or a send-only one on request) and posts the idle or paused status. A stop request ends the
// loop within about a second; the side threads, which watch the same request, are joined, and
// "stopped" is posted.
#pragma once

#include "engine/MailCycle.h"

#include <functional>
#include <vector>

class EngineRegistry;

class MainEngineLoop {
public:
    // `sideThreads` run on threads of their own, in this order, until a stop is requested; they
    // are joined in the same order.
    MainEngineLoop(EngineRegistry& registry, MailCycleWork work,
                   std::vector<std::function<void()>> sideThreads = {});

    // The thread body; returns 0.
    int Run();
    // Runs at most one cycle: true, with its result, when one ran.
    bool RunEngineStep(CycleResult& result);

    MailCycle& GetCycle() { return cycle_; }

private:
    void RunOneStep();

    MailCycle cycle_;
    std::vector<std::function<void()>> sideThreads_;
};

// Status 9 (paused) when the engine is paused, else 7 (idle).
void PostIdleStatus();
// Sleeps about `seconds`, running the wait pump and returning early on a stop request.
void EngineSleep(int seconds);
// Gives the calling thread the lowest priority of the normal scheduling class (nice 19), so that
// the engine's work gives way to the desktop yet still runs beside a busy process. Failure (a
// system that refuses it) leaves the priority as it is.
void SetCurrentThreadIdlePriority();

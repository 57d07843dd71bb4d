// The body of the main engine thread. It starts the engine's side threads (the send thread and
// the job daemon thread, handed in by whoever builds the engine threads), then, while cycles are
// enabled, runs the mail cycle that is due (a full one by the check schedule, or a send-only one
// on request) and posts the idle or paused status after a cycle or a change. It looks at once
// when a switch of the engine changes or a setting is written (a request is a setting; a second
// start says it wrote one through the instance channel), at the start of every minute, when a
// check may fall due, and else once a second, for what another process or a hand edit of the
// settings changed. Between those it sleeps. A stop request ends the loop at once once the step
// under way is over; the side threads, which watch the same request, are joined, and "stopped"
// is posted.
#pragma once

#include "engine/MailCycle.h"

#include <chrono>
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

    // When the loop looks for a due check without being woken: by default NextLookTime.
    using CheckTime = std::function<std::chrono::steady_clock::time_point()>;
    void SetNextCheckTime(CheckTime nextCheck) { nextCheck_ = std::move(nextCheck); }

private:
    // RunEngineStep with its cycle finished and its failure handled: true when a cycle ran.
    bool RunOneStep();

    MailCycle cycle_;
    std::vector<std::function<void()>> sideThreads_;
    CheckTime nextCheck_;
};

// Status 9 (paused) when the engine is paused, else 7 (idle).
void PostIdleStatus();
// The start of the next minute by the process clock, as a time of the steady clock.
std::chrono::steady_clock::time_point NextMinuteStart();
// How soon a change of the settings that woke nothing is seen.
inline constexpr std::chrono::seconds kOutsideChangeLook{1};
// The earlier of the next minute's start and a look a second from now.
std::chrono::steady_clock::time_point NextLookTime();
// Gives the calling thread the lowest priority of the normal scheduling class (nice 19), so that
// the engine's work gives way to the desktop yet still runs beside a busy process. Failure (a
// system that refuses it) leaves the priority as it is.
void SetCurrentThreadIdlePriority();

#include "engine/MainEngineLoop.h"

#include "engine/CheckSchedule.h"
#include "engine/EngineWait.h"
#include "engine/RunFlags.h"
#include "engine/ServerStatus.h"

#include "utility/log/DebugTrace.h"
#include "utility/time/Clock.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#include <thread>
#include <utility>

namespace {

constexpr int kLowestNiceValue = 19;

// A side thread that fails must not end the process; its failure is logged like a step's.
std::thread StartSideThread(const std::function<void()>& body)
{
    return std::thread([body] {
        try {
            body();
        } catch (...) {
            HandleEngineException("Aborting");
        }
    });
}

} // namespace

MainEngineLoop::MainEngineLoop(EngineRegistry& registry, MailCycleWork work,
                               std::vector<std::function<void()>> sideThreads)
    : cycle_(registry, std::move(work)), sideThreads_(std::move(sideThreads)),
      nextCheck_(&NextLookTime)
{
}

// The status is posted only when it may have changed: after a cycle, and after a signal (a
// switch, a setting, the first look). A quiet look posts nothing, so the window is not woken.
int MainEngineLoop::Run()
{
    SetCurrentThreadIdlePriority();
    EngineWaiter waiter;
    std::vector<std::thread> threads;
    for (const auto& body : sideThreads_)
        threads.push_back(StartSideThread(body));
    bool woken = true;
    while (!IsStopRequested()) {
        if (AreCyclesEnabled() && (RunOneStep() || woken))
            PostIdleStatus();
        woken = waiter.WaitUntil(nextCheck_());
    }
    for (std::thread& thread : threads)
        thread.join();
    PostServerStatus(ServerStatus::Stopped);
    return 0;
}

// A failure outside the stages (the dial-up, the preparation, the first build of the registry's
// stores) ends the step without closing the cycle: no "Processing finished", and the settings
// keep the cycle due.
bool MainEngineLoop::RunOneStep()
{
    try {
        CycleResult result = CycleResult::Completed;
        if (!RunEngineStep(result))
            return false;
        cycle_.FinishEngineCycle(result);
    } catch (...) {
        HandleEngineException("Aborting");
    }
    return true;
}

bool MainEngineLoop::RunEngineStep(CycleResult& result)
{
    if (!IsPaused() && IsCheckDue()) {
        result = cycle_.RunEngineCycle(false);
        return true;
    }
    if (IsSendOnceRequested() != 0) {
        result = cycle_.RunSendOnlyCycle();
        return true;
    }
    return false;
}

void PostIdleStatus()
{
    PostServerStatus(IsPaused() ? ServerStatus::Paused : ServerStatus::Idle);
}

// The process clock counts whole seconds: the look comes just after the minute has begun on it.
std::chrono::steady_clock::time_point NextMinuteStart()
{
    const int secondOfMinute = static_cast<int>(Clock::Instance().Now().time_of_day().seconds());
    return std::chrono::steady_clock::now() + std::chrono::seconds(60 - secondOfMinute) +
           std::chrono::milliseconds(50);
}

// A scheduled check falls due at a whole minute; a request or a change of the settings by this
// process wakes the loop at once. What another process or a hand edit changes wakes nothing: a
// look a second finds it (it reads the settings kept in memory, a stat of the file at most).
std::chrono::steady_clock::time_point NextLookTime()
{
    return std::min(NextMinuteStart(), std::chrono::steady_clock::now() + kOutsideChangeLook);
}

void SetCurrentThreadIdlePriority()
{
    // Nice 19 of the normal class, not SCHED_IDLE: a thread of that class gets no time at all
    // while another process keeps the core busy, and a broadcast would stop for a compile. On
    // Linux the nice value belongs to the thread, and threads started from it inherit it.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowestNiceValue) != 0) {
        DebugTraceLocation();
        DebugTrace("Cannot lower the priority of an engine thread (%d).\n", errno);
    }
}

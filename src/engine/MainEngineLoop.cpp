#include "engine/MainEngineLoop.h"

#include "engine/CheckSchedule.h"
#include "engine/RunFlags.h"
#include "engine/ServerStatus.h"

#include "utility/log/DebugTrace.h"
#include "utility/process/WaitPump.h"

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
    : cycle_(registry, std::move(work)), sideThreads_(std::move(sideThreads))
{
}

int MainEngineLoop::Run()
{
    SetCurrentThreadIdlePriority();
    std::vector<std::thread> threads;
    for (const auto& body : sideThreads_)
        threads.push_back(StartSideThread(body));
    while (!IsStopRequested()) {
        if (AreCyclesEnabled()) {
            RunOneStep();
            PostIdleStatus();
        }
        EngineSleep(1);
    }
    for (std::thread& thread : threads)
        thread.join();
    PostServerStatus(ServerStatus::Stopped);
    return 0;
}

// A failure outside the stages (the dial-up, the preparation, the first build of the registry's
// stores) ends the step without closing the cycle: no "Processing finished", and the settings
// keep the cycle due.
void MainEngineLoop::RunOneStep()
{
    try {
        CycleResult result = CycleResult::Completed;
        if (RunEngineStep(result))
            cycle_.FinishEngineCycle(result);
    } catch (...) {
        HandleEngineException("Aborting");
    }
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

void EngineSleep(int seconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        RunWaitPump();
        if (IsStopRequested())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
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

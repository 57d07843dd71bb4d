#include "enginethreads/SideThreads.h"

#include "engine/EngineWait.h"
#include "engine/MainEngineLoop.h"
#include "engine/RunFlags.h"
#include "utility/log/DebugTrace.h"
#include "utility/log/Log.h"

#include <chrono>
#include <exception>
#include <source_location>

namespace {

constexpr std::chrono::seconds kRestAfterSideThreadFailure{1};
constexpr std::chrono::seconds kJobDaemonPassInterval{1};

} // namespace

// The continuous send loop returns only once the engine pauses or stops, or by a failure, after
// which it starts again a second later.
void SendThreadMain(const SendLoopRun& sendLoop)
{
    WriteLog(LogLevel::Debug, "SendThread started.\n");
    SetCurrentThreadIdlePriority();
    EngineWaiter waiter;
    while (!IsStopRequested()) {
        if (IsPaused()) {
            waiter.WaitFor(EngineWaiter::kNothingDue); // until resumed or stopped
            continue;
        }
        CycleResult unused = CycleResult::Completed;
        DoSend(sendLoop, true, unused);
        waiter.WaitFor(kRestAfterSideThreadFailure);
    }
    WriteLog(LogLevel::Debug, "SendThread about to exit.\n");
}

bool DoSend(const SendLoopRun& sendLoop, bool continuous, CycleResult& result)
{
    try {
        if (!sendLoop(continuous)) {
            DebugTraceLocation(std::source_location::current());
            DebugTrace("The server has been paused.\n");
            return false;
        }
    } catch (...) {
        WriteLog(LogLevel::Debug, "Exception in DoSend.\n");
        result = HandleEngineException("An error occurred while sending the messages");
    }
    return true;
}

namespace {

std::string DescribeCurrentException()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

// A pass a second; a change of the settings or of the engine's switches brings the next one at
// once, and while the engine is paused none runs.
void JobDaemonThreadMain(const JobDaemonPass& pass)
{
    SetCurrentThreadIdlePriority();
    EngineWaiter waiter;
    bool failing = false;
    while (!IsStopRequested()) {
        if (IsPaused()) {
            waiter.WaitFor(EngineWaiter::kNothingDue); // until resumed or stopped
            continue;
        }
        try {
            if (pass)
                pass();
            failing = false;
        } catch (...) {
            // Once per stretch of failures: a broken store would otherwise fill the log every
            // second.
            if (!failing)
                WriteLog(LogLevel::Error, "The job daemon pass failed: %s",
                         DescribeCurrentException().c_str());
            failing = true;
        }
        waiter.WaitFor(kJobDaemonPassInterval);
    }
    WriteLog(LogLevel::Debug, "JobDaemonThread -- exits.");
}

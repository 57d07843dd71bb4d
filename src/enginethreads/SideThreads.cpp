#include "enginethreads/SideThreads.h"

#include "engine/MainEngineLoop.h"
#include "engine/RunFlags.h"
#include "utility/log/DebugTrace.h"
#include "utility/log/Log.h"

#include <exception>
#include <source_location>

void SendThreadMain(const SendLoopRun& sendLoop)
{
    WriteLog(LogLevel::Debug, "SendThread started.\n");
    SetCurrentThreadIdlePriority();
    while (!IsStopRequested()) {
        if (!IsPaused()) {
            CycleResult unused = CycleResult::Completed;
            DoSend(sendLoop, true, unused);
        }
        EngineSleep(1);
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

void JobDaemonThreadMain(const JobDaemonPass& pass)
{
    SetCurrentThreadIdlePriority();
    bool failing = false;
    while (!IsStopRequested()) {
        if (IsPaused()) {
            EngineSleep(1);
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
        EngineSleep(1);
    }
    WriteLog(LogLevel::Debug, "JobDaemonThread -- exits.");
}

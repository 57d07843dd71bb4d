/*
 * Runs the stages of a cycle in a fixed order and passes one CycleResult through them by
 * reference. A stage's boolean says only whether to go on. The result changes only when a stage's
 * work raises, so a later success does not hide an earlier failure. Closing the cycle is a
 * separate step: the caller hands the returned result to FinishEngineCycle, which also hangs up.
 */
#include "engine/MailCycle.h"

#include "engine/ProcessingLog.h"
#include "engine/RunFlags.h"
#include "engine/ServerStatus.h"

#include "datalayer/StoreMutex.h"
#include "datalayer/Validation.h"
#include "utility/log/DebugTrace.h"
#include "utility/log/Log.h"
#include "utility/log/LogFile.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// The default argument is evaluated at the call, so the trace names the caller's location and not
// this function's.
void TracePause(std::source_location where = std::source_location::current())
{
    DebugTraceLocation(where);
    DebugTrace("The server has been paused.\n");
}

// The shared shape of the working stages: post the status, run the work (false: it stopped
// early), turn a failure into the cycle's result, and go on unless paused or stopping.
bool RunStage(ServerStatus status, const char* errorText, const std::function<bool()>& work,
              CycleResult& result)
{
    PostServerStatus(status);
    try {
        if (!work()) {
            TracePause();
            return false;
        }
    } catch (...) {
        // The exception ends here: the cycle goes on to its next stage with this result, unless
        // the abort test below says otherwise.
        result = HandleEngineException(errorText);
    }
    return !IsAborted();
}

void TrimLogToSetting()
{
    if (GetSettingInt(Settings::Service::LimitLogSize) == 0)
        return;
    // Multiplied in 64 bits and capped before the narrowing cast: a setting of 3,000,000 gives
    // 3,072,000,000, more than 32 signed bits hold, so 2,147,483,647 is passed.
    std::int64_t limit = std::int64_t{GetSettingInt(Settings::Service::MaxLogSize)} * 1024;
    limit = std::min<std::int64_t>(limit, std::numeric_limits<std::int32_t>::max());
    TrimLogFile(static_cast<std::int32_t>(limit));
}

// Restores the pause flag that a send-only cycle found.
class PauseRestorer {
public:
    // The flag is read before Resume clears it; left set, it would make PrepareCycle end the cycle
    // before any stage.
    PauseRestorer() : wasPaused_(IsPaused())
    {
        if (wasPaused_)
            Resume();
    }
    // Runs on an exception too. If the engine was not paused at the start, nothing is done here,
    // so a pause requested during the cycle stays.
    ~PauseRestorer()
    {
        if (wasPaused_)
            Pause();
    }
    PauseRestorer(const PauseRestorer&) = delete;
    PauseRestorer& operator=(const PauseRestorer&) = delete;

private:
    bool wasPaused_;
};

} // namespace

MailCycle::MailCycle(EngineRegistry& registry, MailCycleWork work)
    : registry_(registry), work_(std::move(work))
{
}

CycleResult MailCycle::RunEngineCycle(bool sendOnly)
{
    bool opened = false;
    if (work_.dialUp && !work_.dialUp(registry_)) {
        // Copied first, because the calls that follow could replace the thread's last error.
        const std::string reason = GetLastErrorMessage();
        opened = PostServerStatus(ServerStatus::Checking);
        WriteLog(LogLevel::Error, "%s", reason.c_str());
    }
    CycleResult result = CycleResult::Completed;
    // Having no lists, or being paused or stopped by now, counts as a completed cycle, not a
    // failed one.
    if (!PrepareCycle(opened))
        return CycleResult::Completed;
    if (!sendOnly && !DownloadStage(result))
        return result;
    if (!ProcessStage(result) || sendOnly)
        return result;
    if (!FollowUpStage(result))
        return result;
    RemoveStage(result);
    return result;
}

CycleResult MailCycle::RunSendOnlyCycle()
{
    PauseRestorer restorer;
    return RunEngineCycle(true);
}

void MailCycle::FinishEngineCycle(CycleResult result)
{
    switch (result) {
    case CycleResult::Completed:
        LogProcessingFinished();
        PostServerStatus(ServerStatus::CycleDone);
        break;
    case CycleResult::Failed:
        LogProcessingFailed();
        PostServerStatus(ServerStatus::CycleFailed);
        break;
    case CycleResult::RunAgain:
        // The settings keep their values, so the same cycle is due again at the next step.
        PostServerStatus(ServerStatus::CycleDone);
        break;
    }
    if (work_.hangUp)
        work_.hangUp(registry_);
}

bool MailCycle::PrepareCycle(bool opened)
{
    LogProcessingStarted();
    TrimLogToSetting();
    {
        // The block confines the lock to the revalidation; it ends before the lists are counted
        // and the stages run.
        DataLayer::StoreMutex storeMutex;
        DataLayer::RevalidateAll(storeMutex);
    }
    if (!work_.countMailingLists || work_.countMailingLists(registry_) == 0)
        return false;
    if (!opened)
        PostServerStatus(ServerStatus::Checking);
    if (IsAborted()) {
        TracePause();
        return false;
    }
    return true;
}

bool MailCycle::DownloadStage(CycleResult& result)
{
    return RunStage(
        ServerStatus::Downloading, "Error downloading new mail",
        [this] { return !work_.downloadNewMail || work_.downloadNewMail(registry_); }, result);
}

bool MailCycle::ProcessStage(CycleResult& result)
{
    return RunStage(
        ServerStatus::Processing, "An error occurred while processing new messages",
        [this] {
            if (work_.processNewMessages)
                work_.processNewMessages(registry_);
            return true;
        },
        result);
}

bool MailCycle::FollowUpStage(CycleResult& result)
{
    return RunStage(
        ServerStatus::FollowingUp, "An error occurred while following",
        [this] {
            // runFollowUps returns true when it was stopped, the reverse of the download and
            // removal functions, hence the negation.
            return !work_.runFollowUps ||
                   !work_.runFollowUps(registry_, [] { return IsAborted(); });
        },
        result);
}

bool MailCycle::RemoveStage(CycleResult& result)
{
    return RunStage(
        ServerStatus::Removing, "An error while removing messages from the server",
        [this] {
            return !work_.removeProcessedMessages || work_.removeProcessedMessages(registry_);
        },
        result);
}

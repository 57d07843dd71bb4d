#include "enginethreads/SendLoop.h"

#include "engine/EngineWait.h"
#include "engine/RunFlags.h"
#include "engine/ServerStatus.h"
#include "enginethreads/SendDaemonMessageHandler.h"
#include "senddaemon/QueueChanges.h"
#include "senddaemon/SendDaemon.h"
#include "utility/files/DataFolder.h"
#include "utility/log/Log.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Read at every step from the settings kept in memory: a change of this process is seen at the
// next step, one by another process within a second, and no step looks at the file.
bool IsDebugModeOn()
{
    return GetRecentSettingInt(Settings::Execution::DebugMode) != 0;
}

int SentCount(SendDaemon::CSendDaemon& daemon)
{
    int count = 0;
    daemon.GetSentCount(count);
    return count;
}

int UnsentCount(const UnsentCountSource& source)
{
    int count = 0;
    if (!source || !source(count))
        return 0;
    return count;
}

void LogSendResults(SendDaemon::CSendDaemon& daemon, int sent0, const UnsentCountSource& unsent,
                    int unsent0)
{
    const int sent = SentCount(daemon) - sent0;
    if (sent > 0) {
        WriteLog(LogLevel::Info, "Sent %i message (s).\n", sent);
        PostServerStatus(ServerStatus::MessagesSent, sent);
    }
    const int heldBack = UnsentCount(unsent) - unsent0;
    if (heldBack > 0)
        WriteLog(LogLevel::Info,
                 "%i message (s) were not sent because outgoing messages limit has been reached.",
                 heldBack);
}

// A step rests 10 ms before it dispatches; after a dispatch that sent, 1 ms more. After an idle
// step the loop waits for new work instead: a message this process queues, a change of the
// engine's switches or of the settings wake it at once. What no signal announces (a message
// another process or a person put into a queue folder) is found when the dispatchers look at
// their folders again, a second later at the latest (CQueueWalkGate).
constexpr auto kSendStepRest = 10ms;
constexpr auto kSendRestAfterWork = 1ms;
constexpr auto kSendLookAgain = std::chrono::duration_cast<std::chrono::milliseconds>(
    SendDaemon::CQueueWalkGate::kRecheckInterval);
constexpr auto kSendIdleEnd = 10s;

void DispatchUntilAborted(SendDaemon::CSendDaemon& daemon, bool continuous)
{
    EngineWaiter waiter({&SendDaemon::MessageQueuedSignal()});
    bool debugOn = IsDebugModeOn();
    SetDebugModeOnAllAccounts(debugOn, daemon);
    auto lastWork = std::chrono::steady_clock::now();
    std::chrono::milliseconds rest = kSendStepRest;
    bool idle = false;
    while (!IsAborted()) {
        if (idle)
            waiter.WaitFor(kSendLookAgain);
        else
            std::this_thread::sleep_for(rest);
        if (IsAborted())
            break;
        if (IsDebugModeOn() != debugOn) {
            debugOn = !debugOn;
            SetDebugModeOnAllAccounts(debugOn, daemon);
        }
        if (daemon.Dispatch()) {
            lastWork = std::chrono::steady_clock::now();
            rest = kSendRestAfterWork + kSendStepRest;
            idle = false;
            continue;
        }
        if (!continuous && std::chrono::steady_clock::now() - lastWork >= kSendIdleEnd)
            break;
        idle = true;
    }
    while (daemon.IsBusy()) {
        if (IsAborted())
            daemon.CancelSending();
        std::this_thread::sleep_for(10ms);
    }
}

class HandlerRegistration {
public:
    HandlerRegistration(SendDaemon::CSendDaemon& daemon, CSendDaemonMessageHandler& handler)
        : daemon_(daemon), handler_(handler)
    {
        daemon_.AddEventHandler(&handler_);
    }
    ~HandlerRegistration() { daemon_.RemoveEventHandler(&handler_); }
    HandlerRegistration(const HandlerRegistration&) = delete;
    HandlerRegistration& operator=(const HandlerRegistration&) = delete;

private:
    SendDaemon::CSendDaemon& daemon_;
    CSendDaemonMessageHandler& handler_;
};

} // namespace

bool RunSendLoop(SendDaemon::CSendDaemon& daemon, CSendDaemonMessageHandler& handler,
                 bool continuous, const UnsentCountSource& unsentCount)
{
    if (!IsAborted()) {
        const int sent0 = SentCount(daemon);
        const int unsent0 = UnsentCount(unsentCount);
        HandlerRegistration registration(daemon, handler);
        DispatchUntilAborted(daemon, continuous);
        if (!IsAborted())
            LogSendResults(daemon, sent0, unsentCount, unsent0);
    }
    if (IsAborted()) {
        daemon.CancelSending();
        return false;
    }
    return true;
}

void SetDebugModeOnAllAccounts(bool on, SendDaemon::CSendDaemon& daemon)
{
    std::vector<std::string> ids;
    daemon.GetAccountIds(ids);
    for (const std::string& id : ids)
        PushDebugModeToSendDaemon(on, id, daemon);
}

void PushDebugModeToSendDaemon(bool on, const std::string& accountId,
                               SendDaemon::CSendDaemon& daemon)
{
    if (!on) {
        daemon.SetAccountValue(accountId, "DebugMode", "False");
        return;
    }
    daemon.SetAccountValue(accountId, "DebugMode", "True");
    daemon.SetAccountValue(accountId, "DebugModeDir", GetDataFolder().string());
}

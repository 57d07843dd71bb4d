/*
 * Dials before a mail cycle and hangs up after it, keeping the name of the entry dialled.
 * DialUpIfNeeded stores that name; both public hang-ups go through HangUp, which runs no helper
 * without it and clears it on success. The mutex guards the name alone and is not held while the
 * helper runs.
 */
#include "engine/DialUpConnection.h"

#include "engine/RunFlags.h"

#include "utility/log/Log.h"
#include "utility/process/WaitableThread.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

bool DialUpConnection::DialUpIfNeeded()
{
    int dial = GetSettingInt(Settings::Connection::Dial);
    if (dial == 0 || GetDialUpHelper().empty())
        return true;
    const std::stop_token stop = GetStopToken();
    // A query that fails or times out counts as not connected and leads to the dial. A connection
    // found here is not recorded, so one made by someone else is not hung up later.
    if (dial == 1 && RunRasHelper({"-connected"}, limits_.query, stop))
        return true;
    std::string entry = GetSettingString(Settings::Connection::Default);
    const bool dialled = RunRasHelper({"-dial", entry}, limits_.dial, stop);
    // The helper's reason is read before the same last error is overwritten with the longer text.
    if (!dialled)
        SetLastErrorText("Dial-up failed: " + GetLastErrorMessage());
    std::lock_guard lock(dialledEntryMutex_);
    // A failed dial also forgets an entry dialled earlier.
    dialledEntry_ = dialled ? std::move(entry) : std::string();
    return dialled;
}

bool DialUpConnection::HangUpDialUp(std::stop_token stop)
{
    return HangUp(limits_.query, std::move(stop));
}

bool DialUpConnection::HangUpWhileStopping()
{
    return HangUp(limits_.hangUpWhileStopping, {});
}

bool DialUpConnection::HangUp(std::chrono::milliseconds bound, std::stop_token stop)
{
    std::string entry = GetDialledEntry();
    if (entry.empty() || GetSettingInt(Settings::Connection::HangUp) == 0 ||
        GetDialUpHelper().empty())
        return true;
    if (!RunRasHelper({"-hangup", entry}, bound, std::move(stop)))
        return false;
    std::lock_guard lock(dialledEntryMutex_);
    // Another dial may have stored a different entry while the helper ran without the lock; that
    // name must stay.
    if (dialledEntry_ == entry)
        dialledEntry_.clear();
    return true;
}

std::string DialUpConnection::GetDialledEntry() const
{
    std::lock_guard lock(dialledEntryMutex_);
    return dialledEntry_;
}

DialUpConnection& GetDialUpConnection()
{
    static DialUpConnection connection;
    return connection;
}

bool DialUpIfNeeded()
{
    return GetDialUpConnection().DialUpIfNeeded();
}

bool HangUpDialUp()
{
    return GetDialUpConnection().HangUpDialUp();
}

void AddDialUpStages(MailCycleWork& work, DialUpConnection& connection)
{
    work.dialUp = [&connection](EngineRegistry&) { return connection.DialUpIfNeeded(); };
    work.hangUp = [&connection](EngineRegistry&) {
        // After a stop the name is left in place, so HangUpOnStop still finds an entry to hang up.
        if (IsStopRequested())
            return;
        if (!connection.HangUpDialUp(GetStopToken()))
            WriteLog(LogLevel::Error, "Hang-up failed: %s", GetLastErrorMessage().c_str());
    };
}

namespace {

class HangUpOnStop : public IEngineThread {
public:
    explicit HangUpOnStop(DialUpConnection& connection) : connection_(connection) {}
    void Start(Engine&) override { started_ = true; }
    void Stop(const std::function<bool()>& idle) override
    {
        if (!started_)
            return;
        // Reset before the work, so a second Stop returns at once.
        started_ = false;
        // The last error belongs to the thread that set it, so the worker reads the text itself
        // and hands it over here.
        std::string failure;
        WaitableThread worker([this, &failure] {
            if (!connection_.HangUpWhileStopping())
                failure = GetLastErrorMessage();
        });
        // The result of idle is dropped, so it cannot cut the hang-up short.
        worker.Wait([&idle] { idle(); }, std::chrono::milliseconds(50));
        if (!failure.empty())
            WriteLog(LogLevel::Error, "Hang-up failed: %s", failure.c_str());
    }
    bool IsRunning() override { return false; }
    void RunNow(bool) override {}

private:
    DialUpConnection& connection_;
    bool started_ = false;
};

} // namespace

std::unique_ptr<IEngineThread> MakeHangUpOnStop(DialUpConnection& connection)
{
    return std::make_unique<HangUpOnStop>(connection);
}

#include "engine/DialUpConnection.h"

#include "utility/log/Log.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

bool DialUpConnection::DialUpIfNeeded()
{
    int dial = GetSettingInt(Settings::Connection::Dial);
    if (dial == 0 || GetDialUpHelper().empty())
        return true;
    const RasHelperLimits limits;
    if (dial == 1 && RunRasHelper({"-connected"}, limits.query))
        return true;
    std::string entry = GetSettingString(Settings::Connection::Default);
    if (!RunRasHelper({"-dial", entry}, limits.dial)) {
        SetLastErrorText("Dial-up failed: " + GetLastErrorMessage());
        return false;
    }
    std::lock_guard lock(dialledEntryMutex_);
    dialledEntry_ = entry;
    return true;
}

bool DialUpConnection::HangUpDialUp()
{
    std::string entry = GetDialledEntry();
    if (entry.empty() || GetSettingInt(Settings::Connection::HangUp) == 0 ||
        GetDialUpHelper().empty())
        return true;
    return RunRasHelper({"-hangup", entry}, RasHelperLimits().query);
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
        if (!connection.HangUpDialUp())
            WriteLog(LogLevel::Error, "Hang-up failed: %s", GetLastErrorMessage().c_str());
    };
}

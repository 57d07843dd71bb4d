#include "engine/DialUpConnection.h"

#include "utility/log/Log.h"
#include "utility/process/ProcessRunner.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/text/TokenizeString.h"
#include "utility/text/TrimText.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

bool IsExecutableFile(const std::filesystem::path& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file(file, error) && access(file.c_str(), X_OK) == 0;
}

bool IsOnSearchPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    for (const std::string& folder : Utility::TokenizeString(path, ":")) {
        if (IsExecutableFile(std::filesystem::path(folder) / program))
            return true;
    }
    return false;
}

} // namespace

bool DialUpConnection::DialUpIfNeeded()
{
    int dial = GetSettingInt(Settings::Connection::Dial);
    std::string helper = GetDialUpHelper();
    if (dial == 0 || helper.empty())
        return true;
    if (dial == 1 && RunRasHelper({helper, "-connected"}))
        return true;
    std::string entry = GetSettingString(Settings::Connection::Default);
    if (!RunRasHelper({helper, "-dial", entry})) {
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
    std::string helper = GetDialUpHelper();
    if (entry.empty() || GetSettingInt(Settings::Connection::HangUp) == 0 || helper.empty())
        return true;
    return RunRasHelper({helper, "-hangup", entry});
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

std::string GetDialUpHelper()
{
    return std::string(TrimWhiteSpace(GetSettingString(Settings::Connection::DialUpHelper)));
}

bool IsRasAvailable()
{
    std::string helper = GetDialUpHelper();
    if (helper.empty())
        return false;
    if (helper.find('/') != std::string::npos)
        return IsExecutableFile(helper);
    return IsOnSearchPath(helper);
}

// A helper that cannot be started returns 1 with the reason left behind; a helper that ran and
// ended with 1 leaves none.
bool RunRasHelper(const std::vector<std::string>& arguments)
{
    ClearLastErrorMessage();
    int code = RunProcessAndWait(arguments);
    if (code == 0)
        return true;
    if (code != 1 || !HasLastErrorMessage())
        SetLastErrorText(GetRasErrorText(code));
    return false;
}

std::string GetRasErrorText(int code)
{
    return "Unknown RAS error (code " + std::to_string(code) + ")";
}

void AddDialUpStages(MailCycleWork& work, DialUpConnection& connection)
{
    work.dialUp = [&connection](EngineRegistry&) { return connection.DialUpIfNeeded(); };
    work.hangUp = [&connection](EngineRegistry&) {
        if (!connection.HangUpDialUp())
            WriteLog(LogLevel::Error, "Hang-up failed: %s", GetLastErrorMessage().c_str());
    };
}

#include "senddaemon/Configuration.h"

#include "utility/text/Charsets.h"
#include "utility/files/Folders.h"
#include "utility/runtime/LastError.h"
#include "utility/files/PathText.h"
#include "utility/settings/IniSnapshot.h"
#include "utility/settings/IniText.h"
#include "utility/settings/Settings.h"
#include "utility/crypto/SecretProtection.h"

#include <memory>
#include <unordered_map>

namespace SendDaemon {

namespace {

constexpr std::string_view kSection = "Configuration";

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The writes of the process to each configuration file, by path.
std::mutex writeCountsMutex;
std::unordered_map<std::string, std::uint64_t> writeCounts; // guarded by writeCountsMutex

void CountWrite(const std::filesystem::path& path)
{
    std::lock_guard lock(writeCountsMutex);
    ++writeCounts[path.string()];
}

// The parsed file of each configuration path, shared by every object on it: the senders read
// their settings for every message, and a read should cost no stat.
CIniSnapshot& ConfigurationSnapshot(const std::filesystem::path& path)
{
    static std::mutex snapshotsMutex;
    static std::unordered_map<std::string, std::unique_ptr<CIniSnapshot>> snapshots;
    std::lock_guard lock(snapshotsMutex);
    auto& snapshot = snapshots[path.string()];
    if (!snapshot)
        snapshot = std::make_unique<CIniSnapshot>();
    return *snapshot;
}

// The change whose observers are being called on this thread.
thread_local const ConfigurationChange* changeBeingNotified = nullptr;

class NotificationScope {
public:
    explicit NotificationScope(const ConfigurationChange& change) : previous_(changeBeingNotified)
    {
        changeBeingNotified = &change;
    }
    ~NotificationScope() { changeBeingNotified = previous_; }
    NotificationScope(const NotificationScope&) = delete;
    NotificationScope& operator=(const NotificationScope&) = delete;

private:
    const ConfigurationChange* previous_;
};

} // namespace

CConfiguration& CConfiguration::operator=(const CConfiguration& other)
{
    if (this != &other)
        path_ = other.path_;
    return *this;
}

bool CConfiguration::IsValidKey(std::string_view key)
{
    if (key.empty() || !IsAsciiLetter(key.front()))
        return false;
    for (char c : key) {
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c))
            return false;
    }
    return true;
}

bool CConfiguration::IsSecretKey(std::string_view key)
{
    // Keys are compared as the INI file compares them: without regard to ASCII case.
    auto equalsNoCase = [&](std::string_view name) {
        if (name.size() != key.size())
            return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if ((name[i] | 0x20) != (key[i] | 0x20))
                return false;
        }
        return true;
    };
    return equalsNoCase("Password") || equalsNoCase("PopPassword");
}

bool CConfiguration::GetValue(std::string_view key, std::string& value) const
{
    if (!IsValidKey(key)) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    // A file written by the Windows program may hold legacy code page text.
    auto document = ConfigurationSnapshot(path_).Get(path_);
    auto found = document->Find(kSection, key);
    std::string stored = UndeclaredTextToUtf8(found ? UnescapeIniText(*found) : std::string());
    if (IsSecretKey(key)) {
        // A sealed value that cannot be opened (another user's key) reads as missing, so the
        // user is asked for the password again.
        value = UnprotectSecret(stored).value_or("");
        return true;
    }
    value = std::move(stored);
    return true;
}

bool CConfiguration::SetValue(std::string_view key, std::string_view value)
{
    if (!IsValidKey(key)) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    ConfigurationChange change;
    change.kind = 0;
    change.key = std::string(key);
    GetValue(key, change.oldValue);
    change.newValue = std::string(value);

    if (!MakeDirEx(GetFolderFromPath(path_)))
        return false;
    std::string stored;
    if (!CallEx("SendDaemon::CConfiguration::SetValue", [&] {
            stored = IsSecretKey(key) ? ProtectSecret(value) : std::string(value);
        }))
        return false;
    // The file is replaced whole (temporary file, fsync, rename): a kill -9 leaves the old file
    // or the new one, never a mix. A new file is created readable by its owner only.
    if (!WriteIniStringToFile(path_, kSection, key, stored))
        return false;
    CountWrite(path_);

    std::lock_guard lock(observersMutex_);
    change.subject = this;
    NotificationScope scope(change);
    return Notify();
}

void CConfiguration::Attach(CObserver* observer)
{
    std::lock_guard lock(observersMutex_);
    CSubject::Attach(observer);
}

void CConfiguration::Detach(CObserver* observer)
{
    std::lock_guard lock(observersMutex_);
    CSubject::Detach(observer);
}

const ConfigurationChange* CConfiguration::ChangeBeingNotified()
{
    return changeBeingNotified;
}

std::uint64_t CConfiguration::GetWriteCount() const
{
    std::lock_guard lock(writeCountsMutex);
    auto found = writeCounts.find(path_.string());
    return found == writeCounts.end() ? 0 : found->second;
}

} // namespace SendDaemon

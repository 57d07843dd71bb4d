// SendDaemon::CConfiguration: the settings file of one outgoing account ("account.cfg") or of the
// send daemon ("server.cfg"): an INI file with the one section "Configuration". Reads come from a
// parsed copy shared by every object on the path (IniSnapshot.h): any write of the process is seen
// at the next read, a change by another process or by hand within a second. Every write replaces
// the file at once (IniFile.h). Every successful write notifies the attached observers; during
// that notification ChangeBeingNotified() describes the change on the notifying thread.
//
// The values of "Password" and "PopPassword" are sealed at rest (SecretProtection.h) and handed
// out opened; a value that an older version stored in the clear is read as it stands.
//
// Both operations return false with the reason as the calling thread's last error; neither throws.
#pragma once

#include "utility/runtime/Observer.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace SendDaemon {

// What one successful write changed; the subject is the configuration written.
struct ConfigurationChange {
    CSubject* subject = nullptr;
    int kind = 0; // always 0: a value was set
    std::string key;
    std::string oldValue;
    std::string newValue;
};

class CConfiguration : public CSubject {
public:
    CConfiguration() = default;
    explicit CConfiguration(std::filesystem::path path) : path_(std::move(path)) {}
    // A copy is on the same file and starts without observers.
    CConfiguration(const CConfiguration& other) : CSubject(), path_(other.path_) {}
    CConfiguration& operator=(const CConfiguration& other);

    const std::filesystem::path& GetPath() const { return path_; }

    // The value of the key, "" when the file or the key is absent. False only for an invalid key.
    bool GetValue(std::string_view key, std::string& value) const;
    // Writes the value (creating the file's folder), then notifies the observers. False for an
    // invalid key, a failed write, or an observer that reported failure (the value stays written).
    bool SetValue(std::string_view key, std::string_view value);

    // Observers are attached and detached through these, which exclude a notification running on
    // another thread at the same moment (several threads write account values). An observer
    // detaches itself here before it is destroyed.
    void Attach(CObserver* observer);
    void Detach(CObserver* observer);

    // The change being notified on the calling thread; null outside a notification.
    static const ConfigurationChange* ChangeBeingNotified();
    // How many values the configuration objects of the process have written to this file: a
    // reader that keeps values in memory reads again when it changed.
    std::uint64_t GetWriteCount() const;

    // Not empty; an ASCII letter first; ASCII letters and digits only.
    static bool IsValidKey(std::string_view key);
    // The keys whose values are sealed at rest.
    static bool IsSecretKey(std::string_view key);

private:
    std::filesystem::path path_;
    // Guards the observer list against attaching, detaching and notifying on several threads.
    mutable std::recursive_mutex observersMutex_;
};

} // namespace SendDaemon

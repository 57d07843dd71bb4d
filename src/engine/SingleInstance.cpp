/*
 * Builds a name from a base and optional session parts, then tries a named mutex of that name to
 * learn whether another process holds it. A mutex that was obtained moves into a static and so
 * stays held until the process ends. A login session or user that cannot be determined is left out
 * of the name instead of failing the call.
 */
#include "engine/SingleInstance.h"

#include "utility/log/Log.h"
#include "utility/process/NamedMutex.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t userPartLimit = 64; // characters of USERDOMAIN and of the user name

std::string EnvironmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The session's display stands where Windows names the thread's desktop.
std::string DesktopName()
{
    std::string name = EnvironmentText("WAYLAND_DISPLAY");
    if (name.empty())
        name = EnvironmentText("DISPLAY");
    return name.empty() ? "Win9x" : name;
}

// The kernel's id of the login session; none when it is not known.
std::optional<unsigned> LogonSessionId()
{
    std::ifstream file("/proc/self/sessionid");
    unsigned long id = 0;
    // The shift operator also fails on a missing file, so both cases end as "not known".
    if (!(file >> id) || id > 0xFFFFFFFEul) // 4294967295 marks a process outside any session
        return std::nullopt;
    return static_cast<unsigned>(id);
}

std::optional<std::string> UserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size, hence the fallback.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    // Copied because pw_name points into the local buffer.
    return std::string(found->pw_name);
}

// Adds a part whole or not at all. With a 250-byte name, the 17-byte session part would make 267,
// above 259, and is dropped; a shorter user part may still follow.
void AppendIfItFits(std::string& name, const std::string& part)
{
    if (name.size() + part.size() <= kSessionNameLimit)
        name += part;
}

} // namespace

std::string GetSessionUniqueName(std::string_view baseName, unsigned options)
{
    std::string name(baseName.substr(0, kSessionNameLimit));
    // The name is at most 259 bytes here, so the subtraction cannot wrap; unlike the later parts,
    // this one is cut to fit.
    if (options & kSessionNameDesktop)
        name += ("-" + DesktopName()).substr(0, kSessionNameLimit - name.size());
    if (options & kSessionNameLogonId) {
        if (std::optional<unsigned> id = LogonSessionId()) {
            char text[24];
            // The upper half is always zero: session 5 gives "-0000000000000005".
            std::snprintf(text, sizeof text, "-%08x%08x", 0u, *id);
            AppendIfItFits(name, text);
        }
    }
    if (options & kSessionNameUser) {
        if (std::optional<std::string> user = UserName()) {
            AppendIfItFits(name, "-" + EnvironmentText("USERDOMAIN").substr(0, userPartLimit) +
                                     "-" + user->substr(0, userPartLimit));
        }
    }
    return name;
}

bool CreateSingleInstanceMutex(std::string_view baseName, unsigned options)
{
    static std::mutex creationMutex; // guards `held`
    static std::unique_ptr<NamedMutex> held;
    std::lock_guard lock(creationMutex);
    // Once the lock is held, the arguments of later calls are ignored.
    if (held)
        return false;
    auto mutex = std::make_unique<NamedMutex>(GetSessionUniqueName(baseName, options));
    try {
        // On failure `held` stays empty, so a later call tries the lock again.
        if (!mutex->try_lock())
            return true;
    } catch (const std::exception& error) {
        // Better one instance too many than none at all.
        WriteLog(LogLevel::Warning, "Cannot check for another running instance: %s", error.what());
        return false;
    }
    held = std::move(mutex);
    return false;
}

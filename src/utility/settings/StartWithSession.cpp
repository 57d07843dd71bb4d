/*
 * Turns starting with the desktop session on and off by writing or deleting one autostart entry,
 * and reports its state by reading that entry back. No state is kept in memory: the entry's path
 * is worked out again for each call, and the file alone decides the answer. An empty path means
 * that no configuration folder was found, which the check reads as disabled, enabling refuses, and
 * disabling treats as nothing to do.
 */
#include "utility/settings/StartWithSession.h"

#include "utility/settings/IniDocument.h"
#include "utility/runtime/LastError.h"
#include "utility/files/ReplaceFile.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kEntrySection = "Desktop Entry";

std::filesystem::path ConfigFolder()
{
    // A relative XDG_CONFIG_HOME is ignored: "conf" falls through to HOME, and with HOME
    // "/home/user" the result is "/home/user/.config".
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        // The user database is asked only when HOME is unset or empty.
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    return home && *home ? std::filesystem::path(home) / ".config" : std::filesystem::path();
}

std::filesystem::path RunningProgramPath()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

bool IsEnabledEntry(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    IniDocument entry(std::string(std::istreambuf_iterator<char>(in), {}));
    auto exec = entry.Find(kEntrySection, "Exec");
    auto hidden = entry.Find(kEntrySection, "Hidden");
    // Only the exact text "true" hides the entry; a missing Hidden key leaves it enabled.
    return exec && !exec->empty() && !(hidden && *hidden == "true");
}

} // namespace

std::filesystem::path GetAutostartEntryPath()
{
    std::filesystem::path config = ConfigFolder();
    // Joining onto an empty path would give a relative one, below whatever the working directory
    // is.
    return config.empty() ? config : config / "autostart" / "Pursuivo.desktop";
}

std::string QuoteDesktopExecArgument(const std::string& program)
{
    std::string quoted = "\"";
    for (char c : program) {
        // Two backslashes go before the character, since the file's own unescaping takes one away:
        // "a$b" is written as "a\\$b" and reaches the Exec parser as "a\$b".
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        // Three here and the character itself below make four, which unescape to two and then to
        // one.
        if (c == '\\')
            quoted += "\\\\\\";
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

bool IsStartWithWindowsEnabled()
{
    std::filesystem::path file = GetAutostartEntryPath();
    return !file.empty() && IsEnabledEntry(file);
}

bool EnableStartWithWindows()
{
    std::filesystem::path file = GetAutostartEntryPath();
    std::string program = RunningProgramPath().string();
    // A line break in the path would end the Exec line early and turn the rest into a line of its
    // own.
    if (file.empty() || program.empty() || program.find_first_of("\r\n") != std::string::npos) {
        SetLastErrorText("The autostart entry cannot be written: the program's path is not known.");
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Pursuivo\n"
                        "Exec=" +
                        QuoteDesktopExecArgument(program) +
                        "\n"
                        "X-GNOME-Autostart-enabled=true\n";
    if (int failure = ReplaceFileContents(file, entry, 0644); failure != 0) {
        SetLastErrorMessageFromWin32(failure);
        return false;
    }
    return true;
}

bool DisableStartWithWindows()
{
    std::filesystem::path file = GetAutostartEntryPath();
    if (file.empty() || !IsEnabledEntry(file))
        return true;
    // ENOENT means the file vanished after the check above, which is the result wanted.
    if (unlink(file.c_str()) != 0 && errno != ENOENT) {
        SetLastErrorMessageFromWin32(errno);
        return false;
    }
    return true;
}

#include "utility/files/DataFolder.h"

#include "utility/runtime/ZqkException.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::filesystem::path HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    ThrowZqkException("Failed to obtain user's local application data folder.", ENOENT);
}

std::filesystem::path ChosenFolder()
{
    if (const char* overridden = std::getenv("PURSUIVO_DATA_DIR"); overridden && *overridden)
        return overridden;
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/')
        base = xdg;
    else
        base = HomeFolder() / ".local" / "share";
    return base / "Quellan" / "Pursuivo" / "4";
}

// mkdir -p with 0700 for the folders it creates; existing folders keep their modes.
void CreateFolderChain(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const auto& piece : folder) {
        partial /= piece;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            int error = errno;
            ThrowZqkException("Cannot create the data folder \"" + folder.string() + "\".", error);
        }
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        ThrowZqkException("The data folder \"" + folder.string() + "\" is not a folder.", ENOTDIR);
}

// The folder holds the subscribers and the stored passwords: one made wider by an older program
// or by hand is narrowed to this user. Best effort (a read-only mount keeps its mode); the log
// cannot report it, as the log itself asks for the folder.
void KeepFolderPrivate(const std::filesystem::path& folder, const struct stat& info)
{
    if ((info.st_mode & 077) != 0 && info.st_uid == geteuid())
        chmod(folder.c_str(), info.st_mode & 0700);
}

} // namespace

std::filesystem::path GetDataFolder()
{
    std::filesystem::path folder = ChosenFolder();
    // Called for every log line and setting read: one stat when the folder is there.
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        KeepFolderPrivate(folder, info);
        return folder;
    }
    CreateFolderChain(folder);
    return folder;
}

std::filesystem::path GetDataFolderPath()
{
    return ChosenFolder();
}

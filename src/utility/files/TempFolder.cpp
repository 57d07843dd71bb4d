/*
 * Picks one temporary folder for the process and hands out the same path from then on. The first
 * call tries the data folder, then falls back to a folder in the system temporary directory that
 * must belong to this user alone. The choice and the flag telling which kind it is are globals
 * under one mutex. Later calls check the fallback's private parent again, then create the folder
 * anew if it is gone.
 */
#include "utility/files/TempFolder.h"

#include "utility/files/DataFolder.h"
#include "utility/files/Folders.h"
#include "utility/files/PathText.h"
#include "utility/files/PrivateFolder.h"
#include "utility/runtime/ZqkException.h"

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::mutex tempFolderMutex; // guards the three values below
std::optional<fs::path> keptFolder;
bool keptInDataFolder = false;

fs::path SystemTempFolder()
{
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : folder;
}

// A real folder (not a link) of this user that nobody else may enter.
bool IsPrivateFolder(const fs::path& folder)
{
    return FolderPrivacyProblem(folder, 077).empty();
}

void EnsurePrivateFolder(const fs::path& folder)
{
    // EEXIST is accepted because the check below decides whether the folder found there may be
    // used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        // Saved first, since building the message may change errno.
        int error = errno;
        ThrowZqkException("Cannot create the temporary folder \"" + folder.string() + "\".", error);
    }
    if (!IsPrivateFolder(folder))
        ThrowZqkException("The temporary folder \"" + folder.string() +
                              "\" belongs to another user or is open to others.",
                          EACCES);
}

// "pursuivo-<uid>" below the system temporary folder; when another user took that name, a fresh
// folder of our own made by mkdtemp.
fs::path PrivateFallbackFolder()
{
    fs::path root = SystemTempFolder();
    std::string name = "pursuivo-" + std::to_string(geteuid());
    fs::path folder = root / name;
    // Creating before checking leaves no gap between test and creation; a folder just made here is
    // ours with mode 0700.
    if (mkdir(folder.c_str(), 0700) == 0 || IsPrivateFolder(folder))
        return folder;
    // mkdtemp overwrites the six X characters in place, so afterwards the string holds the real
    // path.
    std::string pattern = (root / (name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        int error = errno;
        ThrowZqkException("Cannot create a private temporary folder in \"" + root.string() + "\".",
                          error);
    }
    return pattern;
}

fs::path DataFolderTemp()
{
    try {
        return CombinePath(GetDataFolder(), "Temp");
    } catch (const CZqkException&) {
        return {}; // no data folder: the fallback below takes over
    }
}

} // namespace

fs::path GetTempFolder()
{
    std::lock_guard lock(tempFolderMutex);
    if (!keptFolder) {
        fs::path candidate = DataFolderTemp();
        if (!candidate.empty() && MakeDirEx(candidate)) {
            keptFolder = candidate;
            keptInDataFolder = true;
            return candidate;
        }
        keptFolder = CombinePath(PrivateFallbackFolder(), "~ZRN");
    } else if (!keptInDataFolder) {
        // The parent may have been removed or replaced since the last call.
        EnsurePrivateFolder(GetFolderFromPath(*keptFolder));
    }
    MakeDirEx(*keptFolder);
    return *keptFolder;
}

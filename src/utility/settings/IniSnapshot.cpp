/*
 * Keeps one parsed INI document behind a mutex; both public reads take the lock and pass a path to
 * GetLocked, which decides whether to reload. Callers share ownership, so a document they hold
 * outlives a reload. Reads that alternate between two paths load each time.
 */
#include "utility/settings/IniSnapshot.h"

#include "utility/settings/IniFile.h"

std::shared_ptr<const IniDocument> CIniSnapshot::Get(const std::filesystem::path& path)
{
    std::lock_guard lock(mutex_);
    return GetLocked(path);
}

std::shared_ptr<const IniDocument> CIniSnapshot::GetInFolder(const std::filesystem::path& folder,
                                                             std::string_view name)
{
    std::lock_guard lock(mutex_);
    if (joined_.empty() || folder.native() != folder_.native() || name != name_) {
        joined_ = folder / name;
        folder_ = folder;
        name_ = name;
    }
    return GetLocked(joined_);
}

// Caller holds mutex_.
std::shared_ptr<const IniDocument> CIniSnapshot::GetLocked(const std::filesystem::path& path)
{
    // Taken before the load, so a write that lands while the file is read is loaded next time.
    const std::uint64_t writeCount = IniFileWriteCount();
    const auto now = std::chrono::steady_clock::now();
    // The steady clock keeps changes of the system time from stretching or cutting the interval.
    if (!document_ || writeCount != writeCount_ || path.native() != path_.native() ||
        now - loadedAt_ >= kRecheckInterval) {
        document_ = LoadIniFile(path);
        path_ = path;
        writeCount_ = writeCount;
        loadedAt_ = now;
    }
    return document_;
}

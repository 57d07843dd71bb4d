/*
 * Keeps a process-wide map from a file's resolved path to its open database object. The map holds
 * weak pointers, so it keeps no database alive by itself.
 */
#include "memberdaemon/SharedDatabase.h"

#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace MemberDaemon {

namespace {

std::mutex registryMutex; // guards registry
std::map<std::string, std::weak_ptr<SqliteDatabase>> registry;

std::string FileKey(const std::filesystem::path& path)
{
    if (path.empty() || path == SqliteDatabase::MemoryPath)
        return path.string();
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return path.string();
    // Resolves links and ".." even when the file does not exist yet; on an error the unresolved
    // path is the key.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute : canonical).string();
}

void DropExpiredEntries()
{
    std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
}

} // namespace

std::shared_ptr<SqliteDatabase> GetSharedDatabase(const std::filesystem::path& path)
{
    std::string key = FileKey(path);
    std::lock_guard lock(registryMutex);
    if (auto database = registry[key].lock())
        return database;
    // Also drops the empty entry that the lookup above just added, so the new object is stored by
    // key again.
    DropExpiredEntries();
    auto database = std::make_shared<SqliteDatabase>(std::filesystem::path(key));
    registry[key] = database;
    return database;
}

} // namespace MemberDaemon

/*
 * Caches the data folder path behind a mutex.
 */
#include "utility/RememberedDataFolder.h"

#include "utility/DataFolder.h"

#include <mutex>

namespace {

std::mutex rememberedMutex;
std::filesystem::path remembered; // guarded by rememberedMutex

} // namespace

std::filesystem::path RememberedDataFolder()
{
    {
        std::lock_guard lock(rememberedMutex);
        if (!remembered.empty())
            return remembered;
    }
    // Called after the lock is released, because RefreshDataFolder takes the same non-recursive
    // mutex.
    return RefreshDataFolder();
}

std::filesystem::path RefreshDataFolder()
{
    // Obtained before locking; if it throws, the remembered path stays unchanged.
    std::filesystem::path folder = GetDataFolder();
    std::lock_guard lock(rememberedMutex);
    remembered = folder;
    return folder;
}

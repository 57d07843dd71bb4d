/*
 * Repeats a recursive delete until it succeeds or the allowed time is used up.
 */
#include "deliverydaemon/DeleteFolderWithRetry.h"

#include "utility/files/Folders.h"
#include "utility/log/Log.h"

#include <thread>

bool DeleteFolderWithRetry(const std::filesystem::path& folder,
                           std::chrono::milliseconds patience)
{
    constexpr std::chrono::milliseconds pause(100);
    const auto start = std::chrono::steady_clock::now();
    while (!DeleteFolderRecursively(folder)) {
        // Checked only after a failed try, so zero patience still gives one; 250 ms gives tries
        // near 0, 100, 200 and 300 ms.
        if (std::chrono::steady_clock::now() - start >= patience) {
            WriteLog(LogLevel::Warning, "Leaving behind a temporary directory %s.",
                     folder.c_str());
            return false;
        }
        std::this_thread::sleep_for(pause);
    }
    return true;
}

/*
 * Collects folder paths and removes them on destruction, trying a plain rmdir before a recursive
 * delete.
 */
#include "utility/files/TempFoldersGuard.h"

#include "utility/log/DebugTrace.h"
#include "utility/files/Folders.h"
#include "utility/runtime/LastError.h"

#include <unistd.h>

CTempFoldersGuard::~CTempFoldersGuard()
{
    // Removal may overwrite the last error, which the caller may still want to report.
    std::string lastError = GetLastErrorMessage();
    for (const auto& folder : folders_) {
        // Caught per folder, so that one failure does not keep the rest from being removed.
        try {
            Remove(folder);
        } catch (...) {
            DebugTraceLocation();
            DebugTrace("An unexpected exception in CTempFoldersGuard::~CTempFoldersGuard.\n");
        }
    }
    SetLastErrorText(std::move(lastError));
}

void CTempFoldersGuard::Add(const std::filesystem::path& folder)
{
    folders_.push_back(folder);
}

void CTempFoldersGuard::Remove(const std::filesystem::path& folder) const
{
    // rmdir succeeds only on an empty folder, so leftovers show up in the trace.
    if (rmdir(folder.c_str()) == 0)
        return;
    DebugTraceLocation();
    DebugTrace("The temporary directory \"%s\" is not empty.\n", folder.c_str());
    if (!DeleteFolderRecursively(folder)) {
        DebugTraceLocation();
        DebugTrace("Cannot remove the temporary directory \"%s\".\n", folder.c_str());
    }
}

/*
 * Turns an account folder's path into opened batch folders. The getters share one helper that
 * rejects an empty path, creates the directory and opens the caller's CBatchFolder on it; the
 * queue and priority getters then also turn on announcing. The message count is built from two of
 * these getters.
 */
#include "senddaemon/OutboxFolders.h"

#include "senddaemon/BatchFolder.h"
#include "utility/files/FileStatus.h"
#include "utility/files/Folders.h"
#include "utility/runtime/LastError.h"
#include "utility/files/PathText.h"

namespace fs = std::filesystem;

namespace SendDaemon {

namespace {

bool OpenSubfolder(const fs::path& accountFolder, std::string_view name, CBatchFolder& folder)
{
    if (accountFolder.empty()) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    // An empty name selects the account folder itself, which holds the queue: "out/7" stays
    // "out/7", while ".Queue" leads to its subfolder.
    fs::path path = name.empty() ? accountFolder : CombinePath(accountFolder, fs::path(name));
    if (!MakeDirEx(path))
        return false;
    return folder.Open(path);
}

} // namespace

bool IsHiddenName(const fs::path& path)
{
    std::string name = GetFileName(path).string();
    // The empty test must come first, since front() on an empty string is undefined.
    return !name.empty() && name.front() == '.';
}

bool IsAccountFolder(const fs::path& path)
{
    // The name is tested first, so a dot folder is ruled out without a disk lookup.
    return !IsHiddenName(path) && DirectoryExists(path) &&
           PathExists(CombinePath(path, fs::path(kAccountConfigurationName)));
}

bool GetAccountBatchFolder(const fs::path& accountFolder, CBatchFolder& folder)
{
    if (!OpenSubfolder(accountFolder, "", folder))
        return false;
    folder.AnnounceAdditions();
    return true;
}

bool GetQueueFolder(const fs::path& accountFolder, CBatchFolder& folder)
{
    return OpenSubfolder(accountFolder, kQueueFolderName, folder);
}

bool GetPriorityFolder(const fs::path& accountFolder, CBatchFolder& folder)
{
    if (!OpenSubfolder(accountFolder, kPriorityFolderName, folder))
        return false;
    folder.AnnounceAdditions();
    return true;
}

bool GetSentFolder(const fs::path& accountFolder, CBatchFolder& folder)
{
    return OpenSubfolder(accountFolder, kSentFolderName, folder);
}

bool GetBlockedFolder(const fs::path& accountFolder, CBatchFolder& folder)
{
    return OpenSubfolder(accountFolder, kBlockedFolderName, folder);
}

bool GetQueuedMessageCount(const fs::path& accountFolder, std::size_t& count)
{
    CBatchFolder queue;
    CBatchFolder inFlight;
    std::size_t queued = 0;
    std::size_t flying = 0;
    // Opening creates what is missing, so even counting can make folders. The first failure ends
    // the chain and leaves the caller's count untouched; otherwise 3 queued and 2 in flight give
    // 5.
    if (!GetAccountBatchFolder(accountFolder, queue) || !queue.CountMessages(queued) ||
        !GetQueueFolder(accountFolder, inFlight) || !inFlight.CountMessages(flying))
        return false;
    count = queued + flying;
    return true;
}

} // namespace SendDaemon

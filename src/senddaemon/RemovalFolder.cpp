#include "senddaemon/RemovalFolder.h"

#include "senddaemon/OutboxFolders.h"
#include "utility/files/Folders.h"
#include "utility/files/PathText.h"
#include "utility/runtime/LastError.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace SendDaemon {

namespace {

// The name a taken file gets in the folder: not a message name, so that nothing that looks for
// messages counts it.
constexpr std::string_view kRemovedFileSuffix = ".removed";
// The thread deletes once the account's sending pauses (no file taken for this long), this many
// files wait, or the first has waited the longest time: while messages go out it leaves the disk
// and the cores to them, and the disk space they hold stays bounded.
constexpr auto kRemovalQuietTime = std::chrono::milliseconds(200);
constexpr std::size_t kRemovalBacklog = 4096;
constexpr auto kRemovalLongestWait = std::chrono::seconds(2);
constexpr int kRemovalThreadNice = 19;

} // namespace

CRemovalFolder::~CRemovalFolder()
{
    Close();
}

bool CRemovalFolder::Open(const fs::path& accountFolder)
{
    Close();
    fs::path folder = CombinePath(accountFolder, fs::path(kRemovalFolderName));
    if (!MakeDirEx(folder))
        return false;
    std::lock_guard lock(mutex_);
    folder_ = folder;
    taken_.clear();
    open_ = true;
    closing_ = false;
    threadWaits_ = false;
    thread_ = std::thread(&CRemovalFolder::DeleteTakenFiles, this);
    return true;
}

void CRemovalFolder::Close()
{
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        closing_ = true;
        filesTaken_.notify_one();
    }
    if (thread_.joinable())
        thread_.join();
}

bool CRemovalFolder::Take(const fs::path& file)
{
    fs::path target;
    {
        std::lock_guard lock(mutex_);
        if (!open_) {
            SetLastErrorText("The removal folder is closed.");
            errno = EBADF;
            return false;
        }
        target = CombinePath(folder_, fs::path(file.filename().string() + std::string(kRemovedFileSuffix)));
    }
    // A file of the same name left there is replaced: it was to be deleted all the same.
    if (std::rename(file.c_str(), target.c_str()) != 0) {
        int error = errno;
        SetLastErrorMessageFromWin32(error);
        errno = error;
        return false;
    }
    std::lock_guard lock(mutex_);
    // Closed meanwhile: the file stays for the next opening to delete.
    taken_.push_back(target.filename().string());
    ++takenCount_;
    if (threadWaits_ && (taken_.size() == 1 || taken_.size() == kRemovalBacklog))
        filesTaken_.notify_one();
    return true;
}

void CRemovalFolder::DeleteTakenFiles()
{
    // Deleting can wait: the lowest priority leaves the cores to the senders while they are busy.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kRemovalThreadNice);
    int folder = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return; // what it holds is deleted at a later opening
    // What an earlier run left, before anything of this one.
    DeleteEverything(folder);
    std::vector<std::string> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        threadWaits_ = true;
        filesTaken_.wait(lock, [this] { return !taken_.empty() || closing_; });
        auto latest = std::chrono::steady_clock::now() + kRemovalLongestWait;
        for (;;) {
            std::uint64_t takenBefore = takenCount_;
            if (filesTaken_.wait_for(lock, kRemovalQuietTime,
                                     [this] { return taken_.size() >= kRemovalBacklog || closing_; }) ||
                takenCount_ == takenBefore || std::chrono::steady_clock::now() >= latest)
                break;
        }
        threadWaits_ = false;
        if (taken_.empty())
            break; // closing, with nothing left
        batch.swap(taken_);
        lock.unlock();
        for (const std::string& name : batch)
            unlinkat(folder, name.c_str(), 0); // a name taken twice is gone already: no matter
        batch.clear();
        lock.lock();
    }
    close(folder);
}

void CRemovalFolder::DeleteEverything(int folder)
{
    int listed = dup(folder);
    DIR* entries = listed < 0 ? nullptr : fdopendir(listed);
    if (entries == nullptr) {
        if (listed >= 0)
            close(listed);
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            unlinkat(folder, entry->d_name, 0);
    }
    closedir(entries);
}

} // namespace SendDaemon

#include "importexport/backup/DataFolderSwap.h"

#include "importexport/backup/DataArchive.h"
#include "utility/log/Log.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> MovableNames(const fs::path& folder)
{
    std::vector<fs::path> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        fs::path name = entry.path().filename();
        if (!IsKeptOutOfArchives(name))
            names.push_back(name);
    }
    return names;
}

void Move(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        throw std::runtime_error("Failed to move \"" + from.string() + "\" to \"" + to.string() +
                                 "\": " + error.message());
}

void MoveBackLogged(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        WriteLog(LogLevel::Error, "Restore: failed to move \"%s\" back to \"%s\": %s",
                 from.c_str(), to.c_str(), error.message().c_str());
}

// Never destroyed: a removal may still run while the process exits.
struct Removals {
    std::mutex mutex;
    std::condition_variable done;
    int running = 0; // guarded by mutex
};

Removals& RunningRemovals()
{
    static Removals* removals = new Removals;
    return *removals;
}

void RemoveLogged(const fs::path& folder)
{
    std::error_code error;
    fs::remove_all(folder, error);
    if (error)
        WriteLog(LogLevel::Warning, "Restore: the replaced data in \"%s\" was not removed: %s",
                 folder.c_str(), error.message().c_str());
}

// Removes the folder and any replaced folder an earlier run left beside the data folder.
void RemoveReplacedInBackground(const fs::path& folder, const fs::path& dataFolder)
{
    std::vector<fs::path> folders{folder};
    const std::string prefix = dataFolder.filename().string() + ".replaced-";
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dataFolder.parent_path(), error))
        if (entry.path() != folder && entry.path().filename().string().starts_with(prefix))
            folders.push_back(entry.path());
    Removals& removals = RunningRemovals();
    {
        std::lock_guard lock(removals.mutex);
        ++removals.running;
    }
    std::thread([folders, &removals] {
        for (const fs::path& each : folders)
            RemoveLogged(each);
        std::lock_guard lock(removals.mutex);
        --removals.running;
        removals.done.notify_all();
    }).detach();
}

} // namespace

void WaitForReplacedDataRemoval()
{
    Removals& removals = RunningRemovals();
    std::unique_lock lock(removals.mutex);
    removals.done.wait(lock, [&] { return removals.running == 0; });
}

fs::path MakeFolderBeside(const fs::path& dataFolder, const char* suffix)
{
    fs::path folder = dataFolder;
    if (!folder.has_filename())
        folder = folder.parent_path();
    std::string pattern = folder.string() + suffix + "XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("Failed to create a folder beside \"" + folder.string() +
                                 "\": " + std::strerror(errno));
    return pattern;
}

DataFolderSwap::DataFolderSwap(fs::path dataFolder, fs::path incoming)
    : dataFolder_(std::move(dataFolder)), incoming_(std::move(incoming))
{
}

DataFolderSwap::~DataFolderSwap()
{
    if (!settled_)
        Rollback();
}

void DataFolderSwap::SwapIn()
{
    try {
        previous_ = MakeFolderBeside(dataFolder_, ".previous-");
        for (const fs::path& name : MovableNames(dataFolder_)) {
            Move(dataFolder_ / name, previous_ / name);
            movedOut_.push_back(name);
        }
        for (const fs::path& name : MovableNames(incoming_)) {
            Move(incoming_ / name, dataFolder_ / name);
            movedIn_.push_back(name);
        }
    } catch (...) {
        Rollback();
        settled_ = false; // the caller decides again
        throw;
    }
}

void DataFolderSwap::Commit()
{
    settled_ = true;
    if (previous_.empty())
        return;
    fs::path dataFolder = dataFolder_.has_filename() ? dataFolder_ : dataFolder_.parent_path();
    // Renamed first, so that what is left of it after a kill is known to be replaced data.
    std::error_code error;
    fs::path replaced;
    try {
        replaced = MakeFolderBeside(dataFolder, ".replaced-");
    } catch (const std::exception& failure) {
        WriteLog(LogLevel::Warning, "Restore: %s", failure.what());
        return;
    }
    fs::rename(previous_, replaced, error);
    if (error) {
        WriteLog(LogLevel::Warning, "Restore: the previous data stays in \"%s\": %s",
                 previous_.c_str(), error.message().c_str());
        fs::remove(replaced, error);
        return;
    }
    RemoveReplacedInBackground(replaced, dataFolder);
}

void DataFolderSwap::Rollback()
{
    settled_ = true;
    for (const fs::path& name : movedIn_)
        MoveBackLogged(dataFolder_ / name, incoming_ / name);
    movedIn_.clear();
    for (const fs::path& name : movedOut_)
        MoveBackLogged(previous_ / name, dataFolder_ / name);
    movedOut_.clear();
    std::error_code error;
    if (!previous_.empty())
        fs::remove(previous_, error); // only when empty: never lose an entry that did not move back
}

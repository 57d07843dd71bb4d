#include "importexport/backup/DataFolderSwap.h"

#include "importexport/backup/DataArchive.h"
#include "utility/log/Log.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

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

DataFolderSwap::StepHook swapStepHook = nullptr;

void AfterSwapStep()
{
    if (swapStepHook)
        swapStepHook();
}

fs::path WithoutTrailingSlash(const fs::path& folder)
{
    return folder.has_filename() ? folder : folder.parent_path();
}

// "<data folder><kind><suffix>" beside the data folder.
fs::path SwapFolderBeside(const fs::path& dataFolder, const char* kind, const std::string& suffix)
{
    const fs::path folder = WithoutTrailingSlash(dataFolder);
    return folder.parent_path() / (folder.filename().string() + kind + suffix);
}

constexpr const char* kLeavingKind = ".leaving-";
constexpr const char* kPreviousKind = ".previous-";
constexpr const char* kReplacedKind = ".replaced-";
constexpr const char* kRestoreKind = ".restore-";

bool RenameWithLog(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        WriteLog(LogLevel::Error, "Restore: failed to move \"%s\" to \"%s\": %s", from.c_str(),
                 to.c_str(), error.message().c_str());
    else
        AfterSwapStep();
    return !error;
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

// Removes every replaced folder beside the data folder, the one just renamed and any an earlier
// run left, on a thread of its own.
void RemoveReplacedInBackground(const fs::path& dataFolder)
{
    std::vector<fs::path> folders;
    const std::string prefix = dataFolder.filename().string() + kReplacedKind;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dataFolder.parent_path(), error))
        if (entry.path().filename().string().starts_with(prefix))
            folders.push_back(entry.path());
    if (folders.empty())
        return;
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

// A ".previous-S" folder: the data folder holds new entries only. They go to a replaced folder,
// and the folder becomes ".leaving-S"; its path, or empty when that failed.
fs::path TurnBackToLeaving(const fs::path& dataFolder, const fs::path& previous,
                           const std::string& suffix)
{
    const fs::path replaced = SwapFolderBeside(dataFolder, kReplacedKind, suffix);
    std::error_code error;
    fs::create_directory(replaced, error);
    for (const fs::path& name : MovableNames(dataFolder))
        RenameWithLog(dataFolder / name, replaced / name);
    const fs::path leaving = SwapFolderBeside(dataFolder, kLeavingKind, suffix);
    return RenameWithLog(previous, leaving) ? leaving : fs::path();
}

// A ".leaving-S" folder: the data folder holds old entries only, and whatever start-up made
// since the kill, which gives way to the old entry of its name.
void MoveLeavingBack(const fs::path& dataFolder, const fs::path& leaving, const std::string& suffix)
{
    const fs::path replaced = SwapFolderBeside(dataFolder, kReplacedKind, suffix + "-made");
    for (const fs::path& name : MovableNames(leaving)) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(dataFolder / name, error))) {
            fs::create_directory(replaced, error);
            RenameWithLog(dataFolder / name, replaced / name);
        }
        RenameWithLog(leaving / name, dataFolder / name);
    }
    std::error_code error;
    fs::remove(leaving, error); // only when empty: never lose an entry that did not move back
}

} // namespace

void DataFolderSwap::SetStepHook(StepHook hook)
{
    swapStepHook = hook;
}

void RecoverInterruptedRestore(const fs::path& dataFolder)
{
    const fs::path folder = WithoutTrailingSlash(dataFolder);
    const std::string name = folder.filename().string();
    try {
        std::vector<std::pair<fs::path, std::string>> previous, leaving;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.parent_path())) {
            const std::string entryName = entry.path().filename().string();
            if (!entryName.starts_with(name + "."))
                continue;
            const std::string kind = entryName.substr(name.size());
            auto suffixAfter = [&](const char* prefix) {
                return kind.starts_with(prefix) ? kind.substr(std::strlen(prefix)) : std::string();
            };
            if (std::string suffix = suffixAfter(kPreviousKind); !suffix.empty())
                previous.emplace_back(entry.path(), suffix);
            else if (std::string suffix = suffixAfter(kLeavingKind); !suffix.empty())
                leaving.emplace_back(entry.path(), suffix);
            else if (!suffixAfter(kRestoreKind).empty())
                RemoveLogged(entry.path());
        }
        for (const auto& [path, suffix] : previous)
            if (fs::path turned = TurnBackToLeaving(folder, path, suffix); !turned.empty())
                leaving.emplace_back(turned, suffix);
        for (const auto& [path, suffix] : leaving) {
            MoveLeavingBack(folder, path, suffix);
            WriteLog(LogLevel::Warning,
                     "Restore: a restore was stopped before it finished; the data folder is as it "
                     "was before that restore");
        }
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Error,
                 "Restore: the folders of a stopped restore were not put right: %s", error.what());
    }
    RemoveReplacedInBackground(folder);
}

void WaitForReplacedDataRemoval()
{
    Removals& removals = RunningRemovals();
    std::unique_lock lock(removals.mutex);
    removals.done.wait(lock, [&] { return removals.running == 0; });
}

fs::path MakeFolderBeside(const fs::path& dataFolder, const char* suffix)
{
    fs::path folder = WithoutTrailingSlash(dataFolder);
    std::string pattern = folder.string() + suffix + "XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("Failed to create a folder beside \"" + folder.string() +
                                 "\": " + std::strerror(errno));
    return pattern;
}

DataFolderSwap::DataFolderSwap(fs::path dataFolder, fs::path incoming)
    : dataFolder_(WithoutTrailingSlash(dataFolder)), incoming_(std::move(incoming))
{
}

DataFolderSwap::~DataFolderSwap()
{
    if (!settled_)
        Rollback();
}

void DataFolderSwap::Rename(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        throw std::runtime_error("Failed to move \"" + from.string() + "\" to \"" + to.string() +
                                 "\": " + error.message());
    AfterSwapStep();
}

void DataFolderSwap::SwapIn()
{
    try {
        previous_ = MakeFolderBeside(dataFolder_, kLeavingKind);
        const std::string leavingName = previous_.filename().string();
        suffix_ =
            leavingName.substr(dataFolder_.filename().string().size() + std::strlen(kLeavingKind));
        for (const fs::path& name : MovableNames(dataFolder_)) {
            Rename(dataFolder_ / name, previous_ / name);
            movedOut_.push_back(name);
        }
        const fs::path allAside = SwapFolderBeside(dataFolder_, kPreviousKind, suffix_);
        Rename(previous_, allAside);
        previous_ = allAside;
        for (const fs::path& name : MovableNames(incoming_)) {
            Rename(incoming_ / name, dataFolder_ / name);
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
    // Renamed first, so that what is left of it after a kill is known to be replaced data.
    if (!RenameWithLog(previous_, SwapFolderBeside(dataFolder_, kReplacedKind, suffix_)))
        return;
    RemoveReplacedInBackground(dataFolder_);
}

// Once every old entry is aside, whatever the data folder holds is new, moved in or made since
// (by an upgrade of the new data): all of it leaves, so that nothing of it, such as the journal
// of a new database, meets the old entries.
void DataFolderSwap::Rollback()
{
    settled_ = true;
    std::vector<fs::path> newNames = movedIn_;
    if (!previous_.empty() && previous_ == SwapFolderBeside(dataFolder_, kPreviousKind, suffix_)) {
        try {
            newNames = MovableNames(dataFolder_);
        } catch (const std::exception& error) {
            WriteLog(LogLevel::Error, "Restore: the data folder cannot be listed: %s",
                     error.what());
        }
    }
    for (const fs::path& name : newNames)
        RenameWithLog(dataFolder_ / name, incoming_ / name);
    movedIn_.clear();
    if (previous_.empty())
        return;
    // Back to ".leaving-" before any old entry returns: a data folder with old entries in it
    // must never be taken for one holding new entries only.
    const fs::path leaving = SwapFolderBeside(dataFolder_, kLeavingKind, suffix_);
    if (previous_ != leaving) {
        if (!RenameWithLog(previous_, leaving))
            return; // the old entries wait aside for the next start's recovery
        previous_ = leaving;
    }
    for (const fs::path& name : movedOut_)
        RenameWithLog(previous_ / name, dataFolder_ / name);
    movedOut_.clear();
    std::error_code error;
    fs::remove(previous_, error); // only when empty: never lose an entry that did not move back
}

/*
 * Runs backup and restore as fixed sequences around a stopped engine, with the slow file work on a
 * worker thread and the view's calls on the calling thread. A backup keeps the stores closed while
 * it compresses; a restore unpacks with them still open and closes them only for the swap. Later
 * steps can overwrite the thread's last error, so the first reason is copied at once and set again
 * at the end.
 */
#include "importexport/backup/DataArchiveBuilders.h"

#include "importexport/backup/DataArchive.h"
#include "importexport/backup/DataFolderSwap.h"
#include "utility/log/Log.h"
#include "utility/process/WaitPump.h"
#include "utility/runtime/LastError.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Runs the work on a worker while this thread runs the wait pump every millisecond; the
// worker's last error becomes this thread's.
bool RunOnWorker(const std::function<bool()>& work)
{
    std::atomic<bool> done{false};
    bool result = false;
    std::string reason;
    std::thread worker([&] {
        // An exception leaving the thread would end the process, so the work must report failure
        // by returning false.
        result = work();
        if (!result)
            reason = GetLastErrorMessage();
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire)) {
        RunWaitPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // result and reason are plain variables written by the worker, and are read only after this
    // join.
    worker.join();
    if (!result)
        SetLastErrorText(reason);
    return result;
}

bool StopEngine(IMainLoop& mainLoop, IDataArchiveBackupView& view)
{
    view.ShowStep("Stopping the server");
    bool stopped = mainLoop.Stop();
    view.EndStep();
    if (!stopped)
        SetLastErrorText("The server did not stop; the data folder was left as it is.");
    return stopped;
}

void RestartEngine(IMainLoop& mainLoop, IDataArchiveBackupView& view)
{
    view.ShowStep("Restarting the server");
    mainLoop.Start();
    view.EndStep();
}

} // namespace

bool CDataArchiveBackupBuilder::Run(const fs::path& folder, const fs::path& archivePath,
                                    IMainLoop& mainLoop, IDataArchiveBackupView& view)
{
    const bool wasRunning = mainLoop.IsRunning();
    if (wasRunning && !StopEngine(mainLoop, view))
        return false;
    view.ShowStep("Compressing files");
    // If the release throws, nothing is compressed, so no archive is made from files that stores
    // may still be writing.
    bool made = CallEx("CDataArchiveBackupBuilder::Run", [&] { view.ReleaseDataFolder(); }) &&
                RunOnWorker([&] {
                    return CDataArchive::CompressFolderRecursively(folder, archivePath);
                });
    std::string reason = made ? std::string() : GetLastErrorMessage();
    // Reopened whether or not the archive was made, since the release may have closed some or all
    // of the stores.
    bool reopened = CallEx("CDataArchiveBackupBuilder::Run", [&] { view.ReloadDataFolder(); });
    view.EndStep();
    if (!reopened) {
        WriteLog(LogLevel::Error, "Backup: the stores did not reopen: %s",
                 GetLastErrorMessage().c_str());
        // The engine stays stopped when its stores are not open. The result is false even if the
        // archive was made, and the reason is that of the reopening.
        return false;
    }
    if (wasRunning)
        RestartEngine(mainLoop, view);
    if (!made)
        SetLastErrorText(reason);
    return made;
}

namespace {

// Unpacks into a new folder beside the data folder and checks that it holds a data folder.
bool Unpack(const fs::path& archivePath, const fs::path& incoming)
{
    return RunOnWorker([&] {
        // Both checks run on the worker, so RunOnWorker carries over the reason of whichever
        // failed.
        return CDataArchive::Uncompress(archivePath, incoming) &&
               CDataArchive::HoldsDataFolder(incoming);
    });
}

} // namespace

bool SwapInAndReopen(const fs::path& folder, const fs::path& incoming,
                     IDataArchiveRestoreView& view, const char* what)
{
    DataFolderSwap swap(folder, incoming);
    // The order matters: the stores close before their files move, and the upgrade changes the new
    // files before any store opens them. A throw skips the remaining steps, Commit included.
    if (CallEx(what, [&] {
            view.ReleaseDataFolder();
            swap.SwapIn();
            view.UpgradeRestoredData();
            view.ReloadDataFolder();
        })) {
        swap.Commit();
        return true;
    }
    const std::string reason = GetLastErrorMessage();
    WriteLog(LogLevel::Error, "%s failed, the previous data is back: %s", what, reason.c_str());
    // The failure may have come while reopening, with some stores already open on the new data;
    // they must close before Rollback moves those files away.
    CallEx(what, [&] { view.ReleaseDataFolder(); });
    swap.Rollback();
    if (!CallEx(what, [&] { view.ReloadDataFolder(); }))
        WriteLog(LogLevel::Error, "%s: the previous stores did not reopen: %s", what,
                 GetLastErrorMessage().c_str());
    SetLastErrorText(reason);
    return false;
}

bool CDataArchiveRestoreBuilder::Run(const fs::path& archivePath, const fs::path& folder,
                                     IMainLoop& mainLoop, IDataArchiveRestoreView& view)
{
    const bool wasRunning = mainLoop.IsRunning();
    if (wasRunning && !StopEngine(mainLoop, view))
        return false;
    view.ShowStep("Decompressing files");
    fs::path incoming;
    bool unpacked =
        CallEx("CDataArchiveRestoreBuilder::Run",
               [&] { incoming = MakeFolderBeside(folder, ".restore-"); }) &&
        Unpack(archivePath, incoming);
    bool restored = unpacked && SwapInAndReopen(folder, incoming, view, "Restore");
    // Copied before the engine restarts, which may set a last error of its own.
    const std::string reason = restored ? std::string() : GetLastErrorMessage();
    // Empty when the folder could not be made. After a success it can still hold a top-level
    // "Temp" or "Locks" from the archive, which the swap passes over; after a failure it holds the
    // unpacked data.
    if (!incoming.empty()) {
        std::error_code ignored;
        fs::remove_all(incoming, ignored);
    }
    view.EndStep();
    // Whatever data is in place now, restored or put back, the engine goes on with it.
    if (wasRunning)
        RestartEngine(mainLoop, view);
    if (!restored)
        SetLastErrorText(reason);
    return restored;
}

// Backup and restore of the data folder as the backup dialog runs them: stop the engine when it
// runs, let the view release every store, do the archive work on a worker thread while the
// calling (GUI) thread keeps running the wait pump, let the view reopen the stores, and start the
// engine again when it had been running. The builders throw nothing: the result says whether the
// archive was made or restored, with the reason as the calling thread's last error.
#pragma once

#include <filesystem>
#include <string>

// The engine's threads as the builders stop and start them.
class IMainLoop {
public:
    virtual ~IMainLoop() = default;
    // False when the engine did not stop (the reason has been shown).
    virtual bool Stop() = 0;
    virtual bool Start() = 0;
    virtual bool IsRunning() = 0;
};

// What the builders ask of the dialog that runs them.
class IDataArchiveBackupView {
public:
    virtual ~IDataArchiveBackupView() = default;
    // Shows the text as the current step of the wait window; EndStep ends it.
    virtual void ShowStep(const std::string& text) = 0;
    virtual void EndStep() = 0;
    // Closes every store, so that no file of the data folder stays open.
    virtual void ReleaseDataFolder() = 0;
    // Opens the stores again; throws when they cannot be opened.
    virtual void ReloadDataFolder() = 0;
};

class IDataArchiveRestoreView : public IDataArchiveBackupView {
public:
    // Brings the restored data to the current schema, before the stores reopen; throws on failure.
    virtual void UpgradeRestoredData() = 0;
};

// Puts the entries of `incoming`, a folder beside the data folder `folder`, in place of the data
// folder's own (DataFolderSwap.h), lets the view upgrade them and reopen the stores, and keeps
// them. On any failure the old data comes back with its stores open, whatever the upgrade made in
// the data folder goes to `incoming`, and false is returned with the reason as the last error.
// `what` names the work in the log ("Restore").
bool SwapInAndReopen(const std::filesystem::path& folder, const std::filesystem::path& incoming,
                     IDataArchiveRestoreView& view, const char* what);

class CDataArchiveBackupBuilder {
public:
    static bool Run(const std::filesystem::path& folder, const std::filesystem::path& archivePath,
                    IMainLoop& mainLoop, IDataArchiveBackupView& view);
};

// The archive is unpacked beside the data folder first: a damaged or hostile archive, or one
// without a data folder, leaves the data folder and the open stores as they were. Only then are
// the stores closed and the folders swapped (DataFolderSwap.h); when the restored data cannot be
// upgraded or reopened, the old data comes back and its stores are reopened. The engine, when it
// ran before, is started again in every case, success or failure.
class CDataArchiveRestoreBuilder {
public:
    static bool Run(const std::filesystem::path& archivePath, const std::filesystem::path& folder,
                    IMainLoop& mainLoop, IDataArchiveRestoreView& view);
};

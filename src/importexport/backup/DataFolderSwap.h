// Puts an unpacked data folder in place of the current one without ever leaving a mixture: the
// current entries move aside into a folder beside the data folder, the new ones move in, and the
// old ones are removed only once the caller says the new data works. "Temp" and "Locks" stay as
// they are: running processes hold their files.
//
// All moves are renames within one file system, and the name of the folder beside says which
// side the data folder is on, so that a kill -9 at any step leaves a state the next start puts
// right with RecoverInterruptedRestore:
// - "<data folder>.leaving-S": old entries are moving aside (or back); the data folder holds old
//   entries only. Recovery moves them all back.
// - "<data folder>.previous-S": every old entry is aside; the data folder holds new entries only.
//   Recovery moves those out, renames the folder to ".leaving-S" and moves the old ones back.
// - "<data folder>.replaced-S": committed; what is left of it is removed.
// - "<data folder>.restore-S": an unpacked archive; left over, it is removed.
// So a restore killed before its commit leaves the data folder as it was before the restore.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class DataFolderSwap {
public:
    DataFolderSwap(std::filesystem::path dataFolder, std::filesystem::path incoming);
    // Rolls back when neither Commit nor Rollback ran.
    ~DataFolderSwap();
    DataFolderSwap(const DataFolderSwap&) = delete;
    DataFolderSwap& operator=(const DataFolderSwap&) = delete;

    // Moves the old entries aside and the new ones in. A failure undoes its own moves and throws
    // std::runtime_error.
    void SwapIn();
    // The new data stays: the old entries are removed in the background.
    void Commit();
    // The old data comes back; the new entries, and whatever was made beside them in the data
    // folder since, go to the incoming folder. Never throws: a move that fails is written to the
    // log and the rest go on.
    void Rollback();

    // Called after each rename of a swap, a rollback or a recovery: crash tests stop the
    // process at a chosen step. Null: nothing is called.
    using StepHook = void (*)();
    static void SetStepHook(StepHook hook);

private:
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to);
    bool RenameLogged(const std::filesystem::path& from, const std::filesystem::path& to);

    std::filesystem::path dataFolder_;
    std::filesystem::path incoming_;
    std::string suffix_;                          // the S of the folders beside
    std::filesystem::path previous_;              // ".leaving-S" or ".previous-S", as the phase is
    std::vector<std::filesystem::path> movedOut_; // names moved to previous_
    std::vector<std::filesystem::path> movedIn_;  // names moved from incoming_
    bool settled_ = false;
};

// At start-up, before anything opens the data folder, and only in the instance that holds the
// instance lock: undoes a restore that a kill stopped before its commit and removes the folders
// beside that a killed restore or backup removal left. Never throws; what fails is logged.
void RecoverInterruptedRestore(const std::filesystem::path& dataFolder);

// Waits until the replaced data of every commit so far is removed.
void WaitForReplacedDataRemoval();

// A new empty folder beside the data folder, named "<data folder><suffix>XXXXXX".
std::filesystem::path MakeFolderBeside(const std::filesystem::path& dataFolder, const char* suffix);

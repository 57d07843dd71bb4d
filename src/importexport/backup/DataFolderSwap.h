// Puts an unpacked data folder in place of the current one without ever leaving a mixture: the
// current entries move aside into a folder beside the data folder, the new ones move in, and the
// old ones are removed only once the caller says the new data works. "Temp" and "Locks" stay as
// they are: running processes hold their files.
//
// All moves are renames within one file system. A kill between them leaves the old entries in
// "<data folder>.previous-XXXXXX" beside the data folder and the new ones split between the data
// folder and "<data folder>.restore-XXXXXX": nothing is lost, and moving the old entries back by
// hand gives the data folder as it was. Once committed, the old entries are renamed to
// "<data folder>.replaced-XXXXXX" and removed on a thread of their own (removing a large tree can
// take far longer than unpacking it); a replaced folder that a run left behind is removed by the
// next commit.
#pragma once

#include <filesystem>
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
    // The old data comes back; the new entries go back to the incoming folder. Never throws: a
    // move that fails is written to the log and the rest go on.
    void Rollback();

private:
    std::filesystem::path dataFolder_;
    std::filesystem::path incoming_;
    std::filesystem::path previous_;
    std::vector<std::filesystem::path> movedOut_; // names moved to previous_
    std::vector<std::filesystem::path> movedIn_;  // names moved from incoming_
    bool settled_ = false;
};

// Waits until the replaced data of every commit so far is removed.
void WaitForReplacedDataRemoval();

// A new empty folder beside the data folder, named "<data folder><suffix>XXXXXX".
std::filesystem::path MakeFolderBeside(const std::filesystem::path& dataFolder,
                                       const char* suffix);

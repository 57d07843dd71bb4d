// SendDaemon::CRemovalFolder: deletes reported message files off the senders' path. A file is
// renamed into the account's ".Removed" folder, which frees no disk blocks and so never waits for
// a disk that discards freed blocks at once, and a thread of the folder's own deletes it there
// at the lowest priority, once the account's sending pauses, many files wait or the first has
// waited a few seconds.
// A renamed file is out of ".Queue" as surely as a deleted one: a kill leaves it in ".Removed",
// whose files are deleted when the folder is next opened and are never queued again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace SendDaemon {

class CRemovalFolder {
public:
    CRemovalFolder() = default;
    ~CRemovalFolder();
    CRemovalFolder(const CRemovalFolder&) = delete;
    CRemovalFolder& operator=(const CRemovalFolder&) = delete;

    // Makes the account's removal folder when missing and starts deleting what it holds (closing
    // the folder opened before); false with the last error when it cannot be made.
    bool Open(const std::filesystem::path& accountFolder);
    // Deletes the files taken so far, then stops the thread; Take fails until the next Open.
    void Close();
    // Moves the file into the folder to be deleted there; false (errno and the last error set)
    // when the folder is not open or the file cannot be moved.
    bool Take(const std::filesystem::path& file);

private:
    void DeleteTakenFiles();
    void DeleteEverything(int folder);

    std::filesystem::path folder_;
    std::mutex mutex_; // guards the fields below
    std::condition_variable filesTaken_;
    std::vector<std::string> taken_; // names in the folder, not yet deleted
    bool open_ = false;
    bool closing_ = false;
    std::uint64_t takenCount_ = 0; // files taken since the folder was opened
    bool threadWaits_ = false;     // woken only then, with a batch: taking a file costs no wake-up
    std::thread thread_;
};

} // namespace SendDaemon

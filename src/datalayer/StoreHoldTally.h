// A count shared by every process of the program through a small mapped file beside the store
// mutex's lock file: each outermost acquisition of the mutex moves it on. A process that finds it
// where its own last acquisition left it knows that no other process has held the mutex since, so
// no other process can have written the table files or been killed inside a pack of one meanwhile:
// its open tables keep their records read and skip the look for a pack journal. Only the holder of
// the mutex reads or writes the count, so reading it costs no system call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class SharedCounterFile;

namespace DataLayer {

class StoreHoldTally {
public:
    // The tally of the mutex of that name, shared by this process's handles on it; null when its
    // file cannot be made or mapped (every acquisition then counts as following another process).
    static std::shared_ptr<StoreHoldTally> For(const std::string& mutexName);

    explicit StoreHoldTally(std::unique_ptr<SharedCounterFile> count);
    ~StoreHoldTally();
    StoreHoldTally(const StoreHoldTally&) = delete;
    StoreHoldTally& operator=(const StoreHoldTally&) = delete;

    // For the thread that has just taken the mutex, outermost: moves the count on and says
    // whether another process (or a fork() parent or child) may have held the mutex since this
    // process last did.
    bool TakeTurn();

private:
    std::unique_ptr<SharedCounterFile> count_;
    std::uint64_t leftAt_ = 0;   // the count as this process's last acquisition left it
    unsigned forkGeneration_ = 0; // the forks seen when leftAt_ was set
    bool taken_ = false;         // whether this process has taken the mutex yet
};

} // namespace DataLayer

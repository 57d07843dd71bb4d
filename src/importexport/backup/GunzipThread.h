// Decompresses a gzip file on a thread of its own, a few megabytes ahead of its reader, so that
// unpacking an archive inflates and writes files at the same time (as `tar xzf` does with its
// gzip process). Several gzip members in a row read as one stream.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class GunzipThread {
public:
    // Starts inflating the file at once.
    explicit GunzipThread(const std::filesystem::path& file);
    // Stops the thread, also while it waits for room.
    ~GunzipThread();
    GunzipThread(const GunzipThread&) = delete;
    GunzipThread& operator=(const GunzipThread&) = delete;

    // The next piece of the inflated stream: false at its end. Throws std::runtime_error for a
    // damaged or truncated file.
    bool Next(std::vector<char>& piece);

    // Whether the file starts as gzip does.
    static bool IsGzipFile(const std::filesystem::path& file);

private:
    void Inflate(const std::filesystem::path& file);
    // Queues a piece; false when the reader went away.
    bool Put(std::vector<char> piece);

    std::mutex mutex_; // guards the members below
    std::condition_variable changed_;
    std::deque<std::vector<char>> pieces_;
    bool finished_ = false;
    bool stopped_ = false;
    std::string error_;
    std::thread thread_;
};

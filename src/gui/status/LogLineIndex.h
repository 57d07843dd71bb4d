// The lines of "log.txt" for the event viewer without a copy per line: the file stays open and
// only the offset of each line is kept (8 bytes a line); a line is read from the file when it is
// shown, and lines appended while the viewer shows are kept as texts beside it. The file is read,
// never mapped: a log cut short under the viewer (rotation, ": > log.txt", a size limit of 0)
// leaves lines that read as empty, not a fault that ends the program. Appends come from any
// thread; reading is for the GUI thread; one mutex serialises the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class LogLineIndex {
public:
    LogLineIndex() = default;
    ~LogLineIndex();
    LogLineIndex(const LogLineIndex&) = delete;
    LogLineIndex& operator=(const LogLineIndex&) = delete;

    // Empties the index and indexes every line of the file. `progress`, when given, is called
    // every `progressEvery` lines. False when the file cannot be opened or read.
    bool Load(const std::filesystem::path& file, const std::function<void()>& progress = {},
              std::size_t progressEvery = 4096);
    // Any thread: one line as written, its line end included or not.
    void Append(const std::string& line);
    void Clear();

    std::size_t Count();
    // The line without its line end; "" outside the list, and for a line the file no longer
    // holds.
    std::string Line(std::size_t index);
    // Bytes held: offsets and appended texts.
    std::size_t OwnedBytes();

private:
    void CloseFile();

    std::mutex mutex_; // guards everything below
    int fd_ = -1;
    std::uint64_t size_ = 0; // of the file when it was indexed
    std::vector<std::uint64_t> starts_; // of each line in the file
    std::vector<std::string> appended_;
};

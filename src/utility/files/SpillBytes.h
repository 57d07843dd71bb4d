// Bytes appended one piece after another and read back by position, of which only the last
// megabyte or so stays in memory: the rest goes to an unnamed temporary file of this user's
// (mode 0600, gone with the process), so that a million pending records cost disk, not memory.
// Without a temporary file (none can be made, the disk is full) everything stays in memory and
// nothing is lost. A kill -9 leaves nothing behind: the file has no name (or, where the system
// cannot make such files, loses its name right after it is made).
//
// Reads go through a window of the file held in memory, so reading in the order of appending
// costs one read per window. Used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class SpillBytes {
public:
    explicit SpillBytes(std::size_t memoryBytes = std::size_t{1} << 20);
    ~SpillBytes();
    SpillBytes(SpillBytes&& other) noexcept;
    SpillBytes& operator=(SpillBytes&& other) noexcept;
    SpillBytes(const SpillBytes&) = delete;
    SpillBytes& operator=(const SpillBytes&) = delete;

    // The position of the first byte appended.
    std::uint64_t Append(std::string_view bytes);
    // The bytes at [position, position + size) cut at the end of what was appended.
    std::string_view Read(std::uint64_t position, std::size_t size) const;
    std::uint64_t Size() const { return spilled_ + tail_.size(); }
    // How many bytes are in the temporary file.
    std::uint64_t Spilled() const { return spilled_; }
    void Clear();

private:
    void Spill();
    bool OpenFile();
    void CloseFile();
    std::string_view ReadSpilled(std::uint64_t position, std::size_t size) const;

    std::size_t memoryBytes_;
    int fd_ = -1;
    bool fileRefused_ = false;
    std::uint64_t spilled_ = 0; // bytes in the file; the tail follows them
    std::string tail_;
    mutable std::string window_;
    mutable std::uint64_t windowStart_ = 0;
};

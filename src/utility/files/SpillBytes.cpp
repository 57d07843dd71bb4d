/*
 * Collects appended bytes in a tail in memory and moves the whole tail to the end of a temporary
 * file once it reaches the memory limit. A position below `spilled_` lies in the file, the others
 * in the tail, so moving the tail changes no position. Read answers from the tail, from a window
 * of the file, or from both joined in that window. The view it returns points into these buffers
 * and holds only until the next call that changes them: another Read, Append, Clear or a move.
 */
#include "utility/files/SpillBytes.h"

#include "utility/log/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

constexpr std::size_t kReadWindow = 64 * 1024;

// An unnamed file where the system has them; else a named one removed at once.
int OpenUnnamedFile()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        return -1;
    // With O_TMPFILE, O_EXCL forbids giving the file a name later.
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string pattern = (folder / "pursuivo-spill-XXXXXX").string();
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    // The file lives on without its name until the descriptor is closed.
    if (fd >= 0)
        unlink(pattern.c_str());
    return fd;
}

// Writes at explicit offsets, so the descriptor's own position plays no part. A short write
// continues with the rest; a write of 0 bytes counts as a failure.
bool WriteAll(int fd, const char* data, std::size_t size, std::uint64_t offset)
{
    while (size > 0) {
        const ssize_t wrote = pwrite(fd, data, size, static_cast<off_t>(offset));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
        offset += static_cast<std::uint64_t>(wrote);
    }
    return true;
}

} // namespace

SpillBytes::SpillBytes(std::size_t memoryBytes) : memoryBytes_(memoryBytes) {}

SpillBytes::~SpillBytes()
{
    CloseFile();
}

SpillBytes::SpillBytes(SpillBytes&& other) noexcept
    : memoryBytes_(other.memoryBytes_), fd_(std::exchange(other.fd_, -1)),
      fileRefused_(other.fileRefused_), spilled_(std::exchange(other.spilled_, 0)),
      tail_(std::move(other.tail_)), window_(std::move(other.window_)),
      windowStart_(other.windowStart_)
{
    // A moved-from string may hold anything, so both are emptied: with `spilled_` at 0 the source
    // then has size 0.
    other.tail_.clear();
    other.window_.clear();
}

SpillBytes& SpillBytes::operator=(SpillBytes&& other) noexcept
{
    if (this != &other) {
        // The file held so far is closed first, or its descriptor would be lost when overwritten.
        CloseFile();
        memoryBytes_ = other.memoryBytes_;
        fd_ = std::exchange(other.fd_, -1);
        fileRefused_ = other.fileRefused_;
        spilled_ = std::exchange(other.spilled_, 0);
        tail_ = std::move(other.tail_);
        window_ = std::move(other.window_);
        windowStart_ = other.windowStart_;
        other.tail_.clear();
        other.window_.clear();
    }
    return *this;
}

std::uint64_t SpillBytes::Append(std::string_view bytes)
{
    // Taken before the append, which may spill the tail at once. A piece larger than the limit
    // goes through the tail too and leaves with it.
    const std::uint64_t position = Size();
    tail_.append(bytes);
    if (tail_.size() >= memoryBytes_)
        Spill();
    return position;
}

// A failed write leaves the tail in memory, and later appends stay there too.
void SpillBytes::Spill()
{
    if (fileRefused_ || (fd_ < 0 && !OpenFile()))
        return;
    // `spilled_` grows only after the whole tail is written. Bytes of a write that failed midway
    // lie beyond it and are never read; the tail still has them.
    if (!WriteAll(fd_, tail_.data(), tail_.size(), spilled_)) {
        WriteLog(LogLevel::Warning,
                 "Pending records stay in memory: the temporary file cannot be written (%s).",
                 std::strerror(errno));
        // Stops further tries, and further warnings, until Clear resets it.
        fileRefused_ = true;
        return;
    }
    spilled_ += tail_.size();
    tail_.clear();
}

bool SpillBytes::OpenFile()
{
    fd_ = OpenUnnamedFile();
    if (fd_ < 0) {
        WriteLog(LogLevel::Warning, "Pending records stay in memory: no temporary file (%s).",
                 std::strerror(errno));
        fileRefused_ = true;
    }
    return fd_ >= 0;
}

void SpillBytes::CloseFile()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

std::string_view SpillBytes::Read(std::uint64_t position, std::size_t size) const
{
    // Also keeps the subtraction in the next step from wrapping below zero.
    if (position >= Size())
        return {};
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, Size() - position));
    if (position >= spilled_)
        return std::string_view(tail_).substr(static_cast<std::size_t>(position - spilled_), size);
    if (position + size <= spilled_)
        return ReadSpilled(position, size);
    // Across the end of the file: both parts joined in the window.
    window_.assign(ReadSpilled(position, static_cast<std::size_t>(spilled_ - position)));
    window_.append(tail_, 0, size - window_.size());
    // This value marks a window that is no plain copy of the file, so the next ReadSpilled loads
    // it anew.
    windowStart_ = ~std::uint64_t{0};
    return window_;
}

std::string_view SpillBytes::ReadSpilled(std::uint64_t position, std::size_t size) const
{
    // A loaded window cannot go stale through appends, since they write only past the bytes
    // already in the file.
    const bool held = windowStart_ != ~std::uint64_t{0} && position >= windowStart_ &&
                      position + size <= windowStart_ + window_.size();
    if (!held) {
        // With 100000 bytes in the file, a small read at 0 loads 65536 bytes and one at 65536 the
        // remaining 34464. A request larger than the window is loaded whole.
        const std::size_t length = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max(size, kReadWindow), spilled_ - position));
        window_.resize(length);
        std::size_t got = 0;
        while (got < length) {
            const ssize_t read = pread(fd_, window_.data() + got, length - got,
                                       static_cast<off_t>(position + got));
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                throw std::system_error(errno ? errno : EIO, std::generic_category(),
                                        "Cannot read back pending records");
            got += static_cast<std::size_t>(read);
        }
        windowStart_ = position;
    }
    return std::string_view(window_).substr(static_cast<std::size_t>(position - windowStart_),
                                            size);
}

void SpillBytes::Clear()
{
    CloseFile();
    fileRefused_ = false;
    spilled_ = 0;
    tail_.clear();
    // clear alone would keep the capacity; this asks for the memory back.
    tail_.shrink_to_fit();
    window_.clear();
    window_.shrink_to_fit();
    windowStart_ = 0;
}

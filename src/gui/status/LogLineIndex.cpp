/*
 * Serves log lines by number from two stores laid end to end: first the file's lines, known only
 * by their start offsets, then the lines appended since, held as text. Load scans the file without
 * the lock and then installs descriptor, size and offsets together under it. Line reads the bytes
 * between two neighbouring offsets on demand, which is why the descriptor stays open until Clear,
 * another Load or destruction.
 */
#include "gui/status/LogLineIndex.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string WithoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

} // namespace

LogLineIndex::~LogLineIndex()
{
    CloseFile();
}

// Does not lock: Clear calls it with the mutex already held, and a std::mutex must not be locked
// twice by one thread. Setting fd_ to -1 keeps a second call from closing a number the system may
// have given to another file.
void LogLineIndex::CloseFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

namespace {

// The offsets of the lines of an open file, read in blocks; false on a read error.
bool IndexLogFileLines(int fd, std::vector<std::uint64_t>& starts, std::uint64_t& size,
                const std::function<void()>& progress, std::size_t progressEvery)
{
    constexpr std::size_t kBlock = 1 << 20;
    std::vector<char> block(kBlock);
    // Carried from block to block, so a line that spans two blocks gets one offset. An offset is
    // stored only when a byte follows: "ab\ncd" gives 0 and 3 with size 5, and a final line feed
    // adds no empty line.
    bool atLineStart = true;
    size = 0;
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        // A read interrupted by a signal is tried again rather than reported as an error.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (std::size_t at = 0; at < std::size_t(got);) {
            if (atLineStart) {
                starts.push_back(size + at);
                if (progress && starts.size() % progressEvery == 0)
                    progress();
            }
            const void* end = std::memchr(block.data() + at, '\n', std::size_t(got) - at);
            atLineStart = end != nullptr;
            at = end ? std::size_t(static_cast<const char*>(end) - block.data()) + 1
                     : std::size_t(got);
        }
        size += std::uint64_t(got);
    }
}

} // namespace

bool LogLineIndex::Load(const std::filesystem::path& file, const std::function<void()>& progress,
                        std::size_t progressEvery)
{
    // Done before the file is opened, so a failed load drops the earlier contents too.
    Clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Indexed outside the lock, so that progress may pump events that read the index.
    std::vector<std::uint64_t> starts;
    std::uint64_t size = 0;
    if (!IndexLogFileLines(fd, starts, size, progress, progressEvery)) {
        ::close(fd);
        return false;
    }
    std::lock_guard lock(mutex_);
    fd_ = fd;
    size_ = size;
    starts_ = std::move(starts);
    return true;
}

void LogLineIndex::Append(const std::string& line)
{
    std::lock_guard lock(mutex_);
    appended_.push_back(WithoutLineEnd(line));
}

void LogLineIndex::Clear()
{
    std::lock_guard lock(mutex_);
    CloseFile();
    starts_.clear();
    // clear() alone keeps the capacity, which for a long log is the bulk of the memory held.
    starts_.shrink_to_fit();
    appended_.clear();
}

std::size_t LogLineIndex::Count()
{
    std::lock_guard lock(mutex_);
    return starts_.size() + appended_.size();
}

std::string LogLineIndex::Line(std::size_t index)
{
    std::lock_guard lock(mutex_);
    if (index < starts_.size()) {
        const std::uint64_t start = starts_[index];
        const std::uint64_t end = index + 1 < starts_.size() ? starts_[index + 1] : size_;
        std::string line(std::size_t(end - start), '\0');
        // A file cut short since it was indexed gives fewer bytes, or none.
        const ssize_t got = ::pread(fd_, line.data(), line.size(), off_t(start));
        line.resize(got > 0 ? std::size_t(got) : 0);
        return WithoutLineEnd(std::move(line));
    }
    // Appended lines continue the numbering: after two file lines, index 3 is appended_[1].
    index -= starts_.size();
    return index < appended_.size() ? appended_[index] : std::string();
}

std::size_t LogLineIndex::OwnedBytes()
{
    std::lock_guard lock(mutex_);
    std::size_t bytes = starts_.capacity() * sizeof(std::uint64_t);
    for (const std::string& line : appended_)
        bytes += line.capacity();
    return bytes;
}

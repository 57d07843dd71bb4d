#include "gui/status/LogLineIndex.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
    Unmap();
}

void LogLineIndex::Unmap()
{
    if (data_ && size_ > 0)
        munmap(const_cast<char*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

bool LogLineIndex::Load(const std::filesystem::path& file, const std::function<void()>& progress,
                        std::size_t progressEvery)
{
    Clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        ::close(fd);
        return false;
    }
    const std::size_t size = std::size_t(status.st_size);
    void* mapped = nullptr;
    if (size > 0) {
        mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    // Indexed outside the lock, so that progress may pump events that read the index.
    std::vector<std::uint64_t> starts;
    const char* data = static_cast<const char*>(mapped);
    for (std::size_t at = 0; at < size;) {
        starts.push_back(at);
        const void* end = std::memchr(data + at, '\n', size - at);
        at = end ? std::size_t(static_cast<const char*>(end) - data) + 1 : size;
        if (progress && starts.size() % progressEvery == 0)
            progress();
    }
    std::lock_guard lock(mutex_);
    data_ = data;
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
    Unmap();
    starts_.clear();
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
        const std::size_t start = starts_[index];
        const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : size_;
        return WithoutLineEnd(std::string(data_ + start, end - start));
    }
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

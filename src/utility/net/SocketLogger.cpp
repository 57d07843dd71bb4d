#include "utility/net/SocketLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <string>
#include <system_error>

namespace Utility {

FileSocketLogger::FileSocketLogger(const std::filesystem::path& path, std::size_t sizeLimit)
    : path_(path), sizeLimit_(std::max<std::size_t>(sizeLimit, 1))
{
    Open();
}

FileSocketLogger::~FileSocketLogger()
{
    if (fd_ >= 0)
        close(fd_);
}

void FileSocketLogger::Open()
{
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        return;
    struct stat status {};
    size_ = fstat(fd_, &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

// The full file steps aside as "<name>.1"; a kill -9 between the rename and the new open leaves
// only the renamed file, and the next logger begins a new one.
void FileSocketLogger::Rotate()
{
    close(fd_);
    fd_ = -1;
    std::filesystem::path older = path_;
    older += ".1";
    std::error_code ignored;
    std::filesystem::rename(path_, older, ignored);
    Open();
}

void FileSocketLogger::Write(const char* data, std::size_t length)
{
    if (fd_ < 0)
        return;
    if (size_ >= sizeLimit_)
        Rotate();
    // What exceeds the limit in one call is cut: one 50 MB line must not make a 50 MB trace.
    std::size_t room = sizeLimit_ > size_ ? sizeLimit_ - size_ : 0;
    length = std::min(length, room);
    while (fd_ >= 0 && length > 0) {
        ssize_t written = write(fd_, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        // A full disk must not fail the caller; the count stays as it was.
        if (written <= 0)
            return;
        data += written;
        length -= static_cast<std::size_t>(written);
        size_ += static_cast<std::size_t>(written);
    }
}
void FileSocketLogger::OnConnect(const std::string& host, int port, int timeout)
{
    std::string line = "Connect to " + host + ":" + std::to_string(port) + " (timeout: " +
                       std::to_string(timeout) + ")\r\n";
    Write(line.data(), line.size());
}

void FileSocketLogger::OnDisconnect()
{
    static constexpr char line[] = "Explicit disconnect\r\n";
    Write(line, sizeof line - 1);
}

void FileSocketLogger::OnReceive(const char* data, std::size_t length)
{
    std::string line = ">";
    line.append(data, length);
    Write(line.data(), line.size());
}

void FileSocketLogger::OnSend(const char* data, std::size_t length)
{
    Write(data, length);
}

void FileSocketLogger::OnError(int code)
{
    std::string line = "Error code: " + std::to_string(code) + "\r\n";
    Write(line.data(), line.size());
}

} // namespace Utility

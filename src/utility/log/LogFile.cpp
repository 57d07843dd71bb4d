#include "utility/log/LogFile.h"

#include "utility/files/DataFolder.h"
#include "utility/runtime/LastError.h"
#include "utility/log/Log.h"
#include "utility/files/ReplaceFile.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kOpenAttempts = 5;
constexpr std::chrono::milliseconds kOpenPause{250};

bool IsPassingFailure(int error)
{
    return error == EINTR || error == EMFILE || error == ENFILE || error == EAGAIN ||
           error == EBUSY || error == ENOMEM;
}

int OpenWithRetries(const std::filesystem::path& path, int flags)
{
    for (int attempt = 1;; ++attempt) {
        int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
        if (fd >= 0 || !IsPassingFailure(errno) || attempt == kOpenAttempts)
            return fd;
        std::this_thread::sleep_for(kOpenPause);
    }
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool ReadAt(int fd, off_t offset, std::size_t count, std::string& bytes)
{
    bytes.resize(count);
    std::size_t done = 0;
    while (done < count) {
        ssize_t got =
            pread(fd, bytes.data() + done, count - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Where the kept tail begins: after the first line feed at or after `start`, or at `start` when
// it is the file's last byte.
std::optional<off_t> TailStart(int fd, off_t length, off_t start)
{
    if (start >= length - 1)
        return start;
    char buffer[4096];
    for (off_t at = start; at < length;) {
        ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        auto* lineFeed = std::find(buffer, buffer + got, '\n');
        if (lineFeed != buffer + got)
            return at + (lineFeed - buffer) + 1;
        at += got;
    }
    return length;
}

// Shortens the open file to its tail. Returns 0 or the errno value of the failure.
int ReplaceWithTail(int fd, const std::filesystem::path& path, std::int32_t limit)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return errno;
    off_t length = info.st_size;
    if (length <= limit)
        return 0;
    auto tail = TailStart(fd, length, length - limit / 2);
    std::string kept;
    if (!tail || !ReadAt(fd, *tail, static_cast<std::size_t>(length - *tail), kept))
        return errno ? errno : EIO;
    return ReplaceFileContents(path, kept);
}

// The log file held open from one line to the next for as long as its name still leads to it:
// a stat a line instead of an open and a close. A trim renames a new file over the name, and the
// user may delete the file or the whole data folder: the next line then opens the name again.
// Guarded by the log mutex.
class KeptLogFile {
public:
    int Descriptor()
    {
        std::filesystem::path path = GetDataFolderPath() / "log.txt";
        struct stat info {};
        if (fd_ >= 0 && path.native() == path_.native() && stat(path.c_str(), &info) == 0 &&
            info.st_dev == device_ && info.st_ino == inode_)
            return fd_;
        Close();
        // The folder is made again when it was removed.
        int fd = OpenWithRetries(GetDataFolder() / "log.txt", O_WRONLY | O_APPEND | O_CREAT);
        if (fd < 0)
            return -1;
        if (fstat(fd, &info) != 0) {
            close(fd);
            return -1;
        }
        fd_ = fd;
        path_ = std::move(path);
        device_ = info.st_dev;
        inode_ = info.st_ino;
        return fd_;
    }

    void Close()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    std::filesystem::path path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

KeptLogFile& TheKeptLogFile()
{
    // Never destroyed: lines may be written while the program's statics are destroyed.
    static KeptLogFile* const kept = new KeptLogFile;
    return *kept;
}

} // namespace

std::filesystem::path GetLogFilePath()
{
    return GetDataFolder() / "log.txt";
}

NamedMutex& GetLogMutex()
{
    static NamedMutex mutex("Quellan.Pursuivo.4.Log");
    return mutex;
}

bool AppendLogLine(const std::string& line)
{
    std::lock_guard lock(GetLogMutex());
    int fd = TheKeptLogFile().Descriptor();
    if (fd < 0)
        return false;
    bool written =
        line.empty() || line.back() == '\n' ? WriteAll(fd, line) : WriteAll(fd, line + '\n');
    if (!written)
        TheKeptLogFile().Close(); // opened afresh for the next line
    return written;
}

void TrimLogFile(std::int32_t limit)
{
    if (limit < 0)
        return;
    int error = 0;
    {
        std::lock_guard lock(GetLogMutex());
        std::filesystem::path path = GetLogFilePath();
        int fd = OpenWithRetries(path, O_RDWR);
        if (fd < 0)
            return;
        errno = 0;
        if (limit == 0)
            error = ftruncate(fd, 0) == 0 ? 0 : errno;
        else
            error = ReplaceWithTail(fd, path, limit);
        close(fd);
    }
    if (error != 0)
        WriteLog(LogLevel::Warning, "Failed to trim the log file: %s",
                 FormatWin32Error(error).c_str());
}

std::int32_t GetLogFileSize()
{
    std::lock_guard lock(GetLogMutex());
    struct stat info {};
    if (stat(GetLogFilePath().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return static_cast<std::int32_t>(
        std::min<off_t>(info.st_size, std::numeric_limits<std::int32_t>::max()));
}

void SaveLogFileAs(const std::filesystem::path& destination)
{
    std::lock_guard lock(GetLogMutex());
    std::error_code error;
    std::filesystem::copy_file(GetLogFilePath(), destination,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        ThrowZqkException("Error saving the log file", error.value());
}

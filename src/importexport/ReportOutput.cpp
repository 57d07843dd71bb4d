#include "importexport/ReportOutput.h"

#include "utility/files/ReplaceFile.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ReportDaemon {

namespace {

constexpr std::size_t kReportFileBuffer = 1 << 20;
constexpr std::string_view kReportTemporarySuffix = ".tmp";

// An existing target keeps its permission bits; a new one gets the usual ones of a document.
mode_t ReportFileMode(const std::filesystem::path& target)
{
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0)
        return existing.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

ReportFile::ReportFile(const std::filesystem::path& path) : target_(path)
{
    RemoveStaleTemporaries(target_);
    temporary_ = target_.string() + ".XXXXXX" + std::string(kReportTemporarySuffix);
    fd_ = mkostemps(temporary_.data(), static_cast<int>(kReportTemporarySuffix.size()), O_CLOEXEC);
    if (fd_ < 0) {
        temporary_.clear();
        Fail(errno);
    }
    if (fchmod(fd_, ReportFileMode(target_)) != 0)
        Fail(errno);
    buffer_.reserve(kReportFileBuffer + 4096);
}

ReportFile::~ReportFile()
{
    if (fd_ >= 0)
        close(fd_);
    if (!temporary_.empty())
        unlink(temporary_.c_str());
}

void ReportFile::Write(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t lineFeed = text.find('\n');
        const std::size_t length = lineFeed == std::string_view::npos ? text.size() : lineFeed;
        buffer_.append(text.data(), length);
        if (lineFeed == std::string_view::npos)
            break;
        buffer_ += "\r\n";
        text.remove_prefix(length + 1);
    }
    if (buffer_.size() >= kReportFileBuffer)
        Flush();
}

void ReportFile::Flush()
{
    std::string_view bytes = buffer_;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    buffer_.clear();
}

// Until the rename a kill leaves the old target; after it the new one, whole.
void ReportFile::Commit()
{
    Flush();
    if (fsync(fd_) != 0)
        Fail(errno);
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0)
        Fail(errno);
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        Fail(errno);
    temporary_.clear();
    const std::filesystem::path folder = target_.parent_path();
    const int folderFd = open(folder.empty() ? "." : folder.c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
}

void ReportFile::Fail(int error)
{
    ThrowZqkException("Error saving file \"" + target_.string() + "\": " + std::strerror(error));
}

} // namespace ReportDaemon

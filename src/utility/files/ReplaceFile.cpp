#include "utility/files/ReplaceFile.h"

#include <cctype>
#include <cstdint>
#include <random>
#include <utility>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<void()>& BeforeRenameHook()
{
    static std::function<void()> hook;
    return hook;
}

// The file a path finally names, so that renaming over it does not replace a link.
std::filesystem::path FollowLinks(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
        return path;
    auto target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target;
}

int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Makes the rename itself durable. A folder that cannot be opened or synced (some file systems
// refuse) is not an error: the file's data is already on disk.
void SyncFolder(const std::filesystem::path& folder)
{
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kUniqueLength = 6; // the XXXXXX of mkostemps

// "<name>." followed by six letters or digits and ".tmp": a temporary copy of <name>.
bool IsTemporaryOf(const std::string& candidate, const std::string& name)
{
    std::size_t length = name.size() + 1 + kUniqueLength + kTemporarySuffix.size();
    if (candidate.size() != length || !candidate.starts_with(name + ".") ||
        !candidate.ends_with(kTemporarySuffix))
        return false;
    for (std::size_t i = name.size() + 1; i < name.size() + 1 + kUniqueLength; ++i)
        if (!std::isalnum(static_cast<unsigned char>(candidate[i])))
            return false;
    return true;
}

// "<target>.XXXXXX.tmp", made with O_EXCL so that two writers never share one; the umask
// narrows `mode` as it does for any new file.
int OpenUniqueTemporary(const std::filesystem::path& target, mode_t mode, std::string& name)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random(std::random_device{}() ^
                                        static_cast<std::uint64_t>(getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target.string() + ".";
        for (std::size_t i = 0; i < kUniqueLength; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        name += kTemporarySuffix;
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

FileReplacement::FileReplacement(const std::filesystem::path& path) : target_(FollowLinks(path))
{
}

FileReplacement::~FileReplacement()
{
    if (fd_ >= 0)
        close(fd_);
    if (!temporary_.empty())
        unlink(temporary_.c_str());
}

int FileReplacement::Open(mode_t createMode, std::optional<mode_t> exactMode)
{
    std::string name;
    fd_ = OpenUniqueTemporary(target_, createMode, name);
    if (fd_ < 0)
        return errno;
    temporary_ = std::move(name);
    if (exactMode && fchmod(fd_, *exactMode) != 0)
        return errno;
    return 0;
}

int FileReplacement::Write(std::string_view bytes)
{
    return WriteAll(fd_, bytes);
}

// Until the rename a kill leaves the old target (and the temporary copy); after it the new one,
// whole.
int FileReplacement::Commit()
{
    if (fsync(fd_) != 0)
        return errno;
    const int fd = std::exchange(fd_, -1);
    if (close(fd) != 0)
        return errno;
    if (BeforeRenameHook())
        BeforeRenameHook()();
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        return errno;
    temporary_.clear();
    SyncFolder(target_.parent_path());
    return 0;
}

std::optional<mode_t> ExistingFileMode(const std::filesystem::path& path)
{
    struct stat existing {};
    if (stat(path.c_str(), &existing) != 0)
        return std::nullopt;
    return existing.st_mode & 07777;
}

namespace {

int ReplaceWithMode(FileReplacement& replacement, std::string_view bytes, mode_t mode)
{
    if (int error = replacement.Open(0600, mode))
        return error;
    if (int error = replacement.Write(bytes))
        return error;
    return replacement.Commit();
}

} // namespace

int ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    FileReplacement replacement(path);
    return ReplaceWithMode(replacement, bytes,
                           ExistingFileMode(replacement.Target()).value_or(mode));
}

int ReplacePrivateFileContents(const std::filesystem::path& path, std::string_view bytes)
{
    FileReplacement replacement(path);
    return ReplaceWithMode(replacement, bytes, 0600);
}

void RemoveStaleTemporaries(const std::filesystem::path& path)
{
    std::filesystem::path target = FollowLinks(path);
    std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::string name = target.filename().string();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        if (IsTemporaryOf(entry.path().filename().string(), name) &&
            entry.is_regular_file(ignored))
            std::filesystem::remove(entry.path(), ignored);
    }
}

void SetBeforeReplaceRenameHook(std::function<void()> hook)
{
    BeforeRenameHook() = std::move(hook);
}

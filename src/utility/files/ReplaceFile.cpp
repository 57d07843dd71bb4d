#include "utility/files/ReplaceFile.h"

#include <cctype>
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

int WriteTemporary(int fd, std::string_view bytes, mode_t mode)
{
    if (fchmod(fd, mode) != 0)
        return errno;
    if (int error = WriteAll(fd, bytes))
        return error;
    if (fsync(fd) != 0)
        return errno;
    return 0;
}

} // namespace

int ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    std::filesystem::path target = FollowLinks(path);
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;

    std::string temporary = target.string() + ".XXXXXX" + std::string(kTemporarySuffix);
    int fd = mkostemps(temporary.data(), static_cast<int>(kTemporarySuffix.size()), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = WriteTemporary(fd, bytes, mode);
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && BeforeRenameHook())
        BeforeRenameHook()();
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return error;
    }
    SyncFolder(target.parent_path());
    return 0;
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

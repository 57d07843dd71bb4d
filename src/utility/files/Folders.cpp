/*
 * Creates, deletes and lists folder trees on the POSIX directory calls. Creation tries the full
 * path first and climbs to the parents only when one is missing. Deletion and listing both recurse
 * with one open directory handle per level, but deletion stops at the first failure and leaves the
 * reason as the last error, while listing passes over what it cannot open. Counting runs the same
 * listing with a callback that adds up.
 */
#include "utility/files/Folders.h"

#include "utility/files/FileOperations.h"
#include "utility/runtime/LastError.h"
#include "utility/files/PathText.h"
#include "utility/runtime/ZqkException.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;

// Opens a folder for listing; with `followLink` false a link in the last component is refused.
DirectoryHandle OpenFolder(const fs::path& folder, bool followLink)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    int fd = open(folder.c_str(), flags);
    if (fd < 0)
        return nullptr;
    DIR* directory = fdopendir(fd);
    // On success the stream owns the descriptor and closedir releases it; on failure it still
    // belongs to this function.
    if (!directory)
        close(fd);
    return DirectoryHandle(directory);
}

bool IsDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Follows links, so a link to a folder counts as a folder when MakeDir looks for an existing one.
bool IsFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateOneFolder(const std::string& path, int& error)
{
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    error = errno;
    return false;
}

bool DeleteTree(const fs::path& folder)
{
    DirectoryHandle directory = OpenFolder(folder, false);
    if (!directory) {
        // ELOOP is how a link refused by O_NOFOLLOW can show up; ENOTDIR gives the caller a text
        // that fits.
        SetLastErrorMessageFromWin32(errno == ELOOP ? ENOTDIR : errno);
        return false;
    }
    while (const dirent* entry = readdir(directory.get())) {
        if (IsDot(entry->d_name))
            continue;
        fs::path path = CombinePath(folder, entry->d_name);
        struct stat info {};
        // Examined without following links, so a link to a folder takes the file branch below and
        // only the link is removed, not the tree it leads to.
        if (fstatat(dirfd(directory.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            SetLastErrorMessageFromWin32();
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            if (!DeleteTree(path))
                return false;
        } else if (!RetryDeleteFile(path)) {
            SetLastErrorMessageFromWin32();
            return false;
        }
    }
    // The listing is done, so its handle is released before the folder itself goes; rmdir succeeds
    // only on an empty folder.
    directory.reset();
    if (rmdir(folder.c_str()) != 0) {
        SetLastErrorMessageFromWin32();
        return false;
    }
    return true;
}

std::vector<std::string> SplitSpec(const std::string& spec)
{
    std::vector<std::string> patterns;
    std::size_t start = 0;
    while (start <= spec.size()) {
        // Without a further ";" find gives npos, which min turns into the end of the text. For
        // "*.eml; *.*" (10 characters) the first pass takes 0 to 5, the second 6 to 10, and start
        // then becomes 11, which ends the loop.
        std::size_t stop = std::min(spec.find(';', start), spec.size());
        std::string_view pattern(spec.data() + start, stop - start);
        while (!pattern.empty() && pattern.front() == ' ')
            pattern.remove_prefix(1);
        while (!pattern.empty() && pattern.back() == ' ')
            pattern.remove_suffix(1);
        // To fnmatch "*.*" requires a dot, so a name such as "README" would be missed.
        if (pattern == "*.*")
            pattern = "*";
        // Empty pieces, as in "a;;b", are dropped; a spec with nothing else yields no patterns and
        // so matches no file.
        if (!pattern.empty())
            patterns.emplace_back(pattern);
        start = stop + 1;
    }
    return patterns;
}

bool MatchesSpec(const std::vector<std::string>& patterns, const char* name)
{
    for (const auto& pattern : patterns) {
        // FNM_PERIOD is not given, so "*" also matches names that start with a dot.
        if (fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0)
            return true;
    }
    return false;
}

// The entry's file type: the directory's own record where the file system gives one, so a
// listing costs no stat per entry; a link is followed (it counts as what it leads to), but a link
// to a folder is not descended into. 0 when the entry cannot be examined.
mode_t EntryType(int folder, const dirent& entry)
{
    if (entry.d_type == DT_REG)
        return S_IFREG;
    if (entry.d_type == DT_DIR)
        return S_IFDIR;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return S_IFIFO; // neither a file nor a folder: skipped
    struct stat info {};
    if (fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (S_ISLNK(info.st_mode)) {
        if (fstatat(folder, entry.d_name, &info, 0) != 0)
            return 0;
        // A link to anything but a regular file stays S_IFLNK, which ListFiles neither reports nor
        // enters; a link pointing back up the tree therefore cannot cause endless recursion.
        return S_ISREG(info.st_mode) ? S_IFREG : S_IFLNK;
    }
    return info.st_mode & S_IFMT;
}

void ListFiles(const fs::path& folder, const std::vector<std::string>& patterns,
               const std::function<void(const fs::path&)>& onFile, bool recursive)
{
    DirectoryHandle directory = OpenFolder(folder, true);
    if (!directory)
        return;
    while (const dirent* entry = readdir(directory.get())) {
        if (IsDot(entry->d_name))
            continue;
        mode_t type = EntryType(dirfd(directory.get()), *entry);
        if (S_ISDIR(type)) {
            if (recursive)
                ListFiles(CombinePath(folder, entry->d_name), patterns, onFile, recursive);
            continue;
        }
        if (S_ISREG(type) && MatchesSpec(patterns, entry->d_name))
            onFile(CombinePath(folder, entry->d_name));
    }
}

} // namespace

void MakeDir(const fs::path& path)
{
    std::string text = path.native();
    // With the slashes gone, GetFolderFromPath yields the real parent; for "a/b/" it would
    // otherwise give "a/b" again.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (text.empty() || IsFolder(text))
        return;
    int error = 0;
    if (CreateOneFolder(text, error))
        return;
    // ENOENT means a parent is missing. For "/a/b/c" with only "/a" present, the call for "/a/b"
    // succeeds at its first mkdir, and "c" is then tried a second time.
    if (error == ENOENT) {
        fs::path parent = GetFolderFromPath(text);
        if (!parent.empty() && parent.native() != text && !GetFileName(text).empty()) {
            MakeDir(parent);
            if (CreateOneFolder(text, error))
                return;
        }
    }
    // Another process may have created the folder since the check above; a file of that name fails
    // the second test and leads to the exception.
    if (error == EEXIST && IsFolder(text))
        return;
    ThrowZqkException("Failed to create the directory \"" + text + "\". Disk full?", error);
}

bool MakeDirEx(const fs::path& path)
{
    return CallEx("MakeDirEx", [&] { MakeDir(path); });
}

bool DeleteFolderRecursively(const fs::path& folder)
{
    if (folder.empty()) {
        SetLastErrorMessageFromWin32(ENOENT);
        return false;
    }
    // Exceptions end here and become the last error, so callers have just the flag to check.
    try {
        return DeleteTree(folder);
    } catch (const std::exception& error) {
        SetLastErrorMessageFromException(&error);
    } catch (...) {
        SetLastErrorText(UnspecifiedExceptionText());
    }
    return false;
}

void EnumFiles(const fs::path& folder, const std::string& spec,
               const std::function<void(const fs::path&)>& onFile, bool recursive)
{
    ListFiles(folder, SplitSpec(spec), onFile, recursive);
}

std::size_t CountFiles(const fs::path& folder, const std::string& spec, bool recursive)
{
    std::size_t count = 0;
    EnumFiles(
        folder, spec, [&](const fs::path&) { ++count; }, recursive);
    return count;
}

#include "importexport/backup/ExtractionFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

void RefuseArchiveEntry(std::string_view name, const std::string& why)
{
    throw std::runtime_error("The archive entry \"" + std::string(name) + "\" " + why + ".");
}

namespace {

[[noreturn]] void Fail(const fs::path& path, const char* action)
{
    throw std::runtime_error(std::string("Failed to ") + action + " \"" + path.string() +
                             "\": " + std::strerror(errno));
}

// Removes what a name holds without following a link, so a new entry never writes through one.
void RemoveExisting(const fs::path& path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return;
    std::error_code error;
    if (S_ISDIR(status.st_mode))
        fs::remove_all(path, error);
    else
        fs::remove(path, error);
    if (error)
        throw std::runtime_error("Failed to replace \"" + path.string() + "\": " + error.message());
}

} // namespace

fs::path SafeEntryPath(std::string_view name)
{
    std::string text(name);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    if (!text.empty() && text.front() == '/')
        RefuseArchiveEntry(name, "has an absolute path");
    if (text.size() >= 2 && text[1] == ':')
        RefuseArchiveEntry(name, "names a drive");
    fs::path relative;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view part(text.data() + start, end - start);
        if (part == "..")
            RefuseArchiveEntry(name, "leads out of the folder");
        if (!part.empty() && part != ".")
            relative /= std::string(part);
        start = end + 1;
    }
    return relative;
}

namespace {

// What a file system entry costs beyond its data, counted so that countless empty entries are
// bounded too: a tar header's size.
constexpr std::uint64_t kEntryOverhead = 512;

std::string MegabytesText(std::uint64_t bytes)
{
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

} // namespace

UnpackBudget UnpackBudget::For(const fs::path& archive, const fs::path& folder)
{
    struct stat archiveStatus {};
    if (stat(archive.c_str(), &archiveStatus) != 0)
        Fail(archive, "read");
    struct statvfs space {};
    if (statvfs(folder.c_str(), &space) != 0)
        Fail(folder, "read the free space of");
    const std::uint64_t freeBytes = std::uint64_t(space.f_bavail) * space.f_frsize;
    const std::uint64_t byFreeSpace = freeBytes > kFreeSpaceMargin ? freeBytes - kFreeSpaceMargin : 0;
    const std::uint64_t bySize =
        std::max(std::uint64_t(archiveStatus.st_size) * kUnpackedSizeMultiple, kSmallestUnpackBudget);
    if (byFreeSpace < bySize)
        return {byFreeSpace, "the free disk space (" + MegabytesText(freeBytes) + ") less " +
                                 MegabytesText(kFreeSpaceMargin) + " kept for other programs"};
    return {bySize, std::to_string(kUnpackedSizeMultiple) +
                        " times the archive's size, more than a data folder's backup unpacks to"};
}

ExtractionFolder::ExtractionFolder(fs::path root, UnpackBudget budget)
    : root_(std::move(root)), budget_(std::move(budget))
{
}

void ExtractionFolder::Reserve(std::string_view name, std::uint64_t declaredSize)
{
    const std::uint64_t left = budget_.bytes - std::min(reserved_, budget_.bytes);
    if (declaredSize > left || kEntryOverhead > left - declaredSize)
        throw std::runtime_error("The archive unpacks to more than " + MegabytesText(budget_.bytes) +
                                 " (at \"" + std::string(name) + "\"), more than " +
                                 budget_.reason + "; nothing was restored.");
    reserved_ += declaredSize + kEntryOverhead;
}

void ExtractionFolder::MakeParents(const fs::path& relative)
{
    fs::path current = root_;
    for (const fs::path& part : relative.parent_path()) {
        current /= part;
        struct stat status;
        if (lstat(current.c_str(), &status) == 0) {
            // A link that points down stays inside; anything but a folder there is a clash.
            if (S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode))
                continue;
            RemoveExisting(current);
        }
        if (mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            Fail(current, "create the folder");
    }
}

fs::path ExtractionFolder::PrepareEntry(std::string_view name)
{
    fs::path relative = SafeEntryPath(name);
    if (relative.empty())
        RefuseArchiveEntry(name, "has no name");
    MakeParents(relative);
    return root_ / relative;
}

void ExtractionFolder::MakeDirectory(std::string_view name)
{
    Reserve(name, 0);
    fs::path relative = SafeEntryPath(name);
    if (relative.empty())
        return;
    MakeParents(relative);
    fs::path path = root_ / relative;
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return;
    RemoveExisting(path);
    if (mkdir(path.c_str(), 0700) != 0)
        Fail(path, "create the folder");
}

int ExtractionFolder::CreateFile(std::string_view name, unsigned mode, std::uint64_t declaredSize)
{
    Reserve(name, declaredSize);
    fs::path path = PrepareEntry(name);
    RemoveExisting(path);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  (mode & 0777) | 0600);
    if (fd < 0)
        Fail(path, "create");
    return fd;
}

void ExtractionFolder::MakeSymlink(std::string_view name, std::string_view target)
{
    if (target.empty())
        RefuseArchiveEntry(name, "is a link without a target");
    if (target.front() == '/' || target.find('\\') != std::string_view::npos)
        RefuseArchiveEntry(name, "is a link that points out of the folder");
    for (std::size_t start = 0; start <= target.size();) {
        std::size_t end = std::min(target.find('/', start), target.size());
        if (target.substr(start, end - start) == "..")
            RefuseArchiveEntry(name, "is a link that points out of the folder");
        start = end + 1;
    }
    Reserve(name, 0);
    fs::path path = PrepareEntry(name);
    RemoveExisting(path);
    if (symlink(std::string(target).c_str(), path.c_str()) != 0)
        Fail(path, "create the link");
}

void ExtractionFolder::MakeHardLink(std::string_view name, std::string_view existingName)
{
    fs::path existing = SafeEntryPath(existingName);
    if (existing.empty())
        RefuseArchiveEntry(name, "links to the folder itself");
    Reserve(name, 0);
    fs::path path = PrepareEntry(name);
    RemoveExisting(path);
    if (link((root_ / existing).c_str(), path.c_str()) != 0)
        Fail(path, "create the link");
}

/*
 * Turns archive entries into folders, files and links below one root and counts what they cost.
 * SafeEntryPath reduces a raw name to a relative path or throws, MakeParents creates the folders
 * leading to it, and then the entry itself is made. Reserve runs before each creation; its two
 * totals are shared by all entries and only grow, so a replaced entry gives nothing back.
 * UnpackBudget::For sets the limits beforehand, taking the smaller of two bounds for bytes and
 * again for entries. A failure throws and leaves what was already unpacked in place.
 */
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

// Reads errno, so it has to be called straight after the failing system call, before another call
// can overwrite the value.
[[noreturn]] void Fail(const fs::path& path, const char* action)
{
    throw std::runtime_error(std::string("Failed to ") + action + " \"" + path.string() +
                             "\": " + std::strerror(errno));
}

// Removes what a name holds without following a link, so a new entry never writes through one.
void RemoveExisting(const fs::path& path)
{
    struct stat status;
    // A name that cannot be looked up counts as free; the creating call that follows reports its
    // own failure.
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

// The start of an overlong name, for an error text a person can read.
std::string Shortened(std::string_view name)
{
    constexpr std::size_t shown = 100;
    if (name.size() <= shown)
        return std::string(name);
    // Steps back while the first byte cut off is a UTF-8 continuation byte. With a three-byte
    // character at 99 to 101, byte 100 is a continuation, so end becomes 99 and the whole
    // character is dropped.
    std::size_t end = shown;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end; // not inside a character
    return std::string(name.substr(0, end)) + "...";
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
    // Only the second character is tested, so "C:x" is refused as well as "C:/x".
    if (text.size() >= 2 && text[1] == ':')
        RefuseArchiveEntry(name, "names a drive");
    // Every folder on the way to an entry is made, and looked up again for each later entry: a
    // name of thousands of parts costs minutes for a few bytes of archive.
    if (text.size() > kMaxEntryNameBytes)
        RefuseArchiveEntry(Shortened(name), "has a name longer than " +
                                                std::to_string(kMaxEntryNameBytes) +
                                                " bytes, which no data folder holds");
    // Empty and "." parts are skipped, so "./a//b/" gives "a/b" and "./" gives an empty path.
    // Depth counts only the parts kept: 32 pass, the 33rd throws.
    fs::path relative;
    std::size_t depth = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view part(text.data() + start, end - start);
        if (part == "..")
            RefuseArchiveEntry(name, "leads out of the folder");
        if (!part.empty() && part != ".") {
            if (++depth > kMaxEntryDepth)
                RefuseArchiveEntry(Shortened(name), "lies more than " +
                                                        std::to_string(kMaxEntryDepth) +
                                                        " folders deep, which no data folder does");
            relative /= std::string(part);
        }
        start = end + 1;
    }
    return relative;
}

namespace {

// What the disk gives a file's data or a folder: whole blocks. A folder takes one at least.
constexpr std::uint64_t kBlockBytes = 4096;

// Rounds up to whole blocks: 0 stays 0, 1 gives 4096, 4097 gives 8192. Sizes within a block of the
// maximum return the maximum, since adding to them would wrap round to a tiny number.
std::uint64_t DiskBytes(std::uint64_t size)
{
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    return size > most - kBlockBytes ? most : (size + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
}

std::string MegabytesText(std::uint64_t bytes)
{
    // Rounds up, so a single byte reads "1 MB" and not "0 MB".
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

// "100,000"
std::string CountText(std::uint64_t count)
{
    // Works from the right so that earlier insertions don't shift later positions: "1234567"
    // becomes "1234,567", then "1,234,567".
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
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
    UnpackBudget budget;
    const std::uint64_t archiveBytes = std::uint64_t(archiveStatus.st_size);

    // f_bavail leaves out the blocks reserved for root and is counted in units of f_frsize. The
    // margin is subtracted only when it fits, as the unsigned result would otherwise wrap: 100 MB
    // free leaves 36 MB, 50 MB free leaves 0.
    const std::uint64_t freeBytes = std::uint64_t(space.f_bavail) * space.f_frsize;
    const std::uint64_t byFreeSpace = freeBytes > kFreeSpaceMargin ? freeBytes - kFreeSpaceMargin : 0;
    // The 16 MB floor decides for archives of up to 167,772 bytes; above that the multiple is
    // larger.
    const std::uint64_t bySize =
        std::max(archiveBytes * kUnpackedSizeMultiple, kSmallestUnpackBudget);
    if (byFreeSpace < bySize) {
        budget.bytes = byFreeSpace;
        budget.reason = "the free disk space (" + MegabytesText(freeBytes) + ") less " +
                        MegabytesText(kFreeSpaceMargin) + " kept for other programs";
    } else {
        budget.bytes = bySize;
        budget.reason = std::to_string(kUnpackedSizeMultiple) +
                        " times the archive's size, more than a data folder's backup unpacks to";
    }

    // A file system that keeps no count of its inodes (btrfs) says it has none.
    const std::uint64_t freeInodes = std::uint64_t(space.f_favail);
    const std::uint64_t byFreeInodes =
        space.f_files == 0 ? std::numeric_limits<std::uint64_t>::max()
                           : (freeInodes > kFreeInodeMargin ? freeInodes - kFreeInodeMargin : 0);
    // The floor of 100,000 entries holds up to an archive of 10,000,000 bytes; one of 50,000,000
    // may make 500,000.
    const std::uint64_t byArchive =
        std::max(archiveBytes / kArchiveBytesPerEntry, kSmallestEntryBound);
    if (byFreeInodes < byArchive) {
        budget.entries = byFreeInodes;
        budget.entriesReason = "the disk has room for (" + CountText(freeInodes) + " less " +
                               CountText(kFreeInodeMargin) + " kept for other programs)";
    } else {
        budget.entries = byArchive;
        budget.entriesReason = "a data folder's backup of this size holds";
    }
    return budget;
}

ExtractionFolder::ExtractionFolder(fs::path root, UnpackBudget budget)
    : root_(std::move(root)), budget_(std::move(budget))
{
}

void ExtractionFolder::Reserve(std::string_view name, std::uint64_t bytes)
{
    if (entriesMade_ >= budget_.entries)
        throw std::runtime_error("The archive makes more than " + CountText(budget_.entries) +
                                 " files and folders (at \"" + std::string(name) +
                                 "\"), more than " + budget_.entriesReason +
                                 "; nothing was restored.");
    // Compares with what is left instead of adding first, so a huge declared size cannot overflow
    // the sum. With a budget of 16 and 10 reserved, 6 more pass and 7 throw. Both totals change
    // only after both checks.
    const std::uint64_t left = budget_.bytes - std::min(reserved_, budget_.bytes);
    if (bytes > left)
        throw std::runtime_error("The archive unpacks to more than " + MegabytesText(budget_.bytes) +
                                 " (at \"" + std::string(name) + "\"), more than " +
                                 budget_.reason + "; nothing was restored.");
    reserved_ += bytes;
    ++entriesMade_;
}

// Folders that no entry of the archive lists count as much as listed ones: a few names with
// thousands of parts each would otherwise make countless folders for free.
void ExtractionFolder::MakeParents(std::string_view name, const fs::path& relative)
{
    fs::path current = root_;
    // Stops short of the last part: for "a/b/c" it visits "a" and "a/b", and the caller makes "c".
    for (const fs::path& part : relative.parent_path()) {
        current /= part;
        struct stat status;
        if (lstat(current.c_str(), &status) == 0) {
            // A link that points down stays inside; anything but a folder there is a clash.
            if (S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode))
                continue;
            RemoveExisting(current);
        }
        Reserve(name, kBlockBytes);
        if (mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            Fail(current, "create the folder");
    }
}

fs::path ExtractionFolder::PrepareEntry(std::string_view name)
{
    fs::path relative = SafeEntryPath(name);
    // A folder entry may stand for the root, but a file or link needs a name of its own.
    if (relative.empty())
        RefuseArchiveEntry(name, "has no name");
    MakeParents(name, relative);
    return root_ / relative;
}

void ExtractionFolder::MakeDirectory(std::string_view name)
{
    fs::path relative = SafeEntryPath(name);
    if (relative.empty()) {
        // Nothing is made for the root, yet it counts as an entry, so an archive repeating "./"
        // still reaches the bound.
        Reserve(name, 0);
        return;
    }
    MakeParents(name, relative);
    fs::path path = root_ / relative;
    struct stat status;
    // lstat does not follow links, so a link to a folder is replaced by a real folder here, while
    // MakeParents passes through it. A new "a/b" costs two blocks and two entries; listing "a"
    // afterwards costs one entry and no bytes.
    const bool exists = lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    Reserve(name, exists ? 0 : kBlockBytes);
    if (exists)
        return;
    RemoveExisting(path);
    if (mkdir(path.c_str(), 0700) != 0)
        Fail(path, "create the folder");
}

int ExtractionFolder::CreateFile(std::string_view name, unsigned mode, std::uint64_t declaredSize)
{
    // Comes before the folders are made and the old entry is removed, so a file too large for the
    // budget changes nothing on disk.
    Reserve(name, DiskBytes(declaredSize));
    fs::path path = PrepareEntry(name);
    RemoveExisting(path);
    // O_EXCL and O_NOFOLLOW make the call fail if the name is taken again after the removal. The
    // mask drops the set-user-ID, set-group-ID and sticky bits, and 0600 keeps the file readable
    // and writable for its owner: 0444 becomes 0644 before the umask.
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
    // Compares whole parts, so "a/../b" is refused and "a..b" passes.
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
    // The data was counted under its first name; the new name adds only an entry.
    Reserve(name, 0);
    fs::path path = PrepareEntry(name);
    RemoveExisting(path);
    // Fails when the existing name has not been unpacked yet, so the archive must hold it earlier.
    if (link((root_ / existing).c_str(), path.c_str()) != 0)
        Fail(path, "create the link");
}

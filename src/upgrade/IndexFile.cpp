/*
 * Treats a file as a plain array of 4-byte integers, either mapped whole into memory or changed in
 * length through system calls. Counts round down, so a file of 10 bytes has 2 entries. Opening,
 * appending and truncating report failure by exception, while counting and deleting do not.
 */
#include "upgrade/IndexFile.h"

#include "utility/log/DebugTrace.h"
#include "utility/runtime/ZqkException.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Upgrade {

namespace {

int OpenOrThrow(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        ThrowZqkException("Error opening file \"" + path.string() + "\"", errno);
    return fd;
}

} // namespace

// The file is created and closed first so that the mapping finds one to open. If Open fails, the
// object stays valid with null entries and a count of 0.
IndexMapping::IndexMapping(const std::filesystem::path& path)
{
    ::close(OpenOrThrow(path));
    if (!file_.Open(path))
        return; // empty
    entries_ = static_cast<std::int32_t*>(file_.Lock(CMemMapFile::infiniteTimeout));
    if (entries_ == nullptr) {
        // The destructor does not run for a constructor that throws, so the file is closed here.
        file_.Close();
        ThrowZqkException("Error opening file \"" + path.string() + "\"", 0);
    }
    count_ = file_.GetFileSize() / 4;
}

IndexMapping::~IndexMapping()
{
    file_.Close();
}

std::size_t IndexFileCount(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    return static_cast<std::size_t>(status.st_size) / 4;
}

// A kill -9 during the write leaves a torn last entry (a length that is no multiple of 4) or an
// entry naming no record: the in-memory index rebuilds such a file from the table when it loads.
void AppendIndexEntry(const std::filesystem::path& path, std::int32_t entry)
{
    int fd = OpenOrThrow(path);
    off_t end = ::lseek(fd, 0, SEEK_END);
    ssize_t written = end < 0 ? -1 : ::pwrite(fd, &entry, 4, end);
    // Saved at once because close may change errno.
    int error = errno;
    ::close(fd);
    if (written != 4)
        ThrowZqkException("Error writing file \"" + path.string() + "\"", error);
}

void TruncateIndexFile(const std::filesystem::path& path, std::size_t count)
{
    if (::truncate(path.c_str(), static_cast<off_t>(count * 4)) != 0)
        ThrowZqkException("Error writing file \"" + path.string() + "\"", errno);
}

void DeleteIndexFile(const std::filesystem::path& path)
{
    // Emptying comes first, so if the removal then fails, the file left behind has no entries. A
    // missing file ends the work here; other truncation errors still lead to the removal attempt.
    if (::truncate(path.c_str(), 0) != 0 && errno == ENOENT)
        return;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        DebugTraceLocation();
        DebugTrace("Failed to remove the file \"%s\"\n", path.string().c_str());
    }
}

} // namespace Upgrade

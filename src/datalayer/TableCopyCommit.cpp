/*
 * Replaces a table file by its rebuilt copy through a series of renames that can be repeated after
 * a crash. MarkNewCopyFinished makes the copy durable and marks it, CommitNewCopy then moves it
 * into place, and FinishInterruptedCommit runs that commit again while a marked copy is still
 * present. RemoveNewCopy is the other way out, for a copy that is given up. The functions share no
 * state in memory: the files beside the table tell how far a replacement got.
 */
#include "datalayer/TableCopyCommit.h"

#include "datalayer/DataFile.h"
#include "datalayer/TableFileHeader.h"
#include "utility/files/FileOperations.h"
#include "utility/runtime/ZqkException.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace DataLayer {

namespace {

void RenameOver(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        // Saved first, because building the message may itself change errno.
        int error = errno;
        ThrowZqkException("Cannot replace \"" + to.string() + "\" by \"" + from.string() + "\".",
                          error);
    }
}

void CreateIfMissing(const std::filesystem::path& path)
{
    // Without O_TRUNC, a companion that already has content keeps it.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        int error = errno;
        ThrowZqkException("Cannot create the file \"" + path.string() + "\".", error);
    }
    close(fd);
}

bool Exists(const std::filesystem::path& path)
{
    // Looks at the entry itself, so a dangling symbolic link counts as present; the error_code
    // overload keeps a failed lookup from throwing.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

} // namespace

std::filesystem::path WithSuffix(const std::filesystem::path& path, const char* suffix)
{
    return std::filesystem::path(path.native() + suffix);
}

std::filesystem::path NewCopyPath(const std::filesystem::path& table)
{
    return WithSuffix(table, ".new");
}

// Also applied to the copy's path: "LISTS.CST.new" gives "LISTS.CST.new.dat1", which the commit
// renames to "LISTS.CST.dat1".
std::filesystem::path MemoDataPath(const std::filesystem::path& table)
{
    return WithSuffix(table, ".dat1");
}

std::filesystem::path FreeBlockPath(const std::filesystem::path& table)
{
    return WithSuffix(table, ".dat2");
}

bool IsFinishedNewCopy(const std::filesystem::path& table)
{
    DataFile copy;
    if (!copy.Open(NewCopyPath(table), true, false))
        return false;
    try {
        return ReadTableHeader(copy).finishedMark;
    } catch (const CZqkException&) {
        return false; // a damaged header is no finished copy
    }
}

void MarkNewCopyFinished(const std::filesystem::path& table, int version, bool hasMemoColumns)
{
    auto copyPath = NewCopyPath(table);
    if (hasMemoColumns) {
        for (const auto& companion : {MemoDataPath(copyPath), FreeBlockPath(copyPath)}) {
            CreateIfMissing(companion);
            SyncPath(companion);
        }
    }
    DataFile copy;
    if (!copy.Open(copyPath, false, false)) {
        int error = errno;
        ThrowZqkException("Cannot open the file \"" + copyPath.string() + "\".", error);
    }
    // The records must reach the disk before the mark does; with a single flush at the end, a
    // crash could leave a marked header over missing records.
    copy.Sync();
    WriteTableHeader(copy, version, true);
    copy.Sync();
}

void CommitNewCopy(const std::filesystem::path& table)
{
    auto copyPath = NewCopyPath(table);
    // A companion that is missing here was renamed already by an interrupted replacement.
    if (Exists(MemoDataPath(copyPath)))
        RenameOver(MemoDataPath(copyPath), MemoDataPath(table));
    if (Exists(FreeBlockPath(copyPath)))
        RenameOver(FreeBlockPath(copyPath), FreeBlockPath(table));
    // The copy goes last because its presence is what makes a rerun possible. Renamed first, it
    // would leave nothing to show that companions still wait.
    RenameOver(copyPath, table);
    // A bare file name has an empty parent path, hence ".".
    auto folder = table.parent_path();
    SyncPath(folder.empty() ? std::filesystem::path(".") : folder);
}

bool FinishInterruptedCommit(const std::filesystem::path& table)
{
    // With no copy, or an unmarked one, there is nothing to complete, which counts as success.
    if (!Exists(NewCopyPath(table)) || !IsFinishedNewCopy(table))
        return true;
    try {
        CommitNewCopy(table);
        return true;
    } catch (const CZqkException& error) {
        // An exception without a code would leave errno at 0, so EIO stands in.
        errno = error.GetErrorCode() ? error.GetErrorCode() : EIO;
        return false;
    }
}

bool RemoveNewCopy(const std::filesystem::path& table)
{
    auto copyPath = NewCopyPath(table);
    bool removed = true;
    // A file already gone counts as removed, and one failure does not stop the remaining
    // deletions.
    for (const auto& path : {MemoDataPath(copyPath), FreeBlockPath(copyPath), copyPath})
        if (!RetryDeleteFile(path) && errno != ENOENT)
            removed = false;
    return removed;
}

} // namespace DataLayer

/*
 * Turns a table file without a header into one with a header, by way of a second file instead of
 * shifting bytes in place. A conversion first secures the original under a second name, then
 * builds the copy, and only a copy marked as finished takes the table's name. Until that commit
 * the table itself is only read, so a failure on the way leaves it as it was. The remaining
 * functions serve the steps around this: judging whether a length fits, finding the version, and
 * dropping the kept original afterwards.
 */
#include "datalayer/HeaderlessTable.h"

#include "datalayer/ColumnDescriptor.h"
#include "datalayer/DataFile.h"
#include "datalayer/LittleEndian.h"
#include "datalayer/TableCopyCommit.h"
#include "datalayer/TableFileHeader.h"
#include "utility/files/FileOperations.h"
#include "utility/runtime/LastError.h"
#include "utility/log/Log.h"
#include "utility/files/RetryFile.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace DataLayer {

namespace {

constexpr std::int64_t copyChunkBytes = 256 * 1024;

[[noreturn]] void ThrowOpenError(const std::filesystem::path& path, int error)
{
    ThrowZqkException("Cannot open the file \"" + path.string() + "\".", error);
}

void CopyContentAfterHeader(const DataFile& source, DataFile& copy)
{
    // The header's place is filled with zeros, and the byte at offset n of the source lands at
    // tableHeaderLength + n.
    std::vector<char> zeros(tableHeaderLength, 0);
    copy.WriteAt(0, zeros.data(), zeros.size());
    std::int64_t length = source.GetLength();
    // Never larger than the file: 600000 bytes go over in pieces of 262144, 262144 and 75712, and
    // an empty file skips the loop.
    std::vector<char> buffer(static_cast<std::size_t>(std::min(length, copyChunkBytes)));
    for (std::int64_t done = 0; done < length;) {
        auto piece = static_cast<std::size_t>(std::min(length - done, copyChunkBytes));
        // A read that merely comes up short may set no errno; clearing it keeps an older error
        // from being reported in place of EIO.
        errno = 0;
        if (source.ReadAt(done, buffer.data(), piece) != piece)
            ThrowZqkException("Cannot read the file \"" + source.GetPath().string() + "\".",
                              errno ? errno : EIO);
        copy.WriteAt(tableHeaderLength + done, buffer.data(), piece);
        done += static_cast<std::int64_t>(piece);
    }
}

std::filesystem::path OriginalPath(const std::filesystem::path& table)
{
    return WithSuffix(table, ".orig");
}

// A second name for the original file: the conversion replaces the table's name by the copy,
// and the original's bytes stay under this one. Copied where the file system has no hard links.
void KeepOriginal(const std::filesystem::path& table)
{
    auto original = OriginalPath(table);
    // link() does not replace an existing name, so an original kept by an earlier conversion has
    // to go first; ENOENT only means there was none.
    if (!RetryDeleteFile(original) && errno != ENOENT)
        ThrowZqkException("Cannot replace the file \"" + original.string() + "\".", errno);
    if (link(table.c_str(), original.c_str()) == 0)
        return;
    std::error_code error;
    std::filesystem::copy_file(table, original, error);
    if (error)
        ThrowZqkException("Cannot keep the original of \"" + table.string() + "\" as \"" +
                              original.string() + "\".",
                          error.value());
    SyncPath(original);
}

} // namespace

bool CanBeHeaderless(std::int64_t length, int recordLength)
{
    // With records of 100 bytes a length of 300 passes and 350 does not; a length of 0 passes too.
    // The first test also keeps a zero record length out of the division.
    return recordLength > 1 && length % recordLength == 0;
}

void RemoveConversionOriginal(const std::filesystem::path& table)
{
    auto original = OriginalPath(table);
    if (!RetryDeleteFile(original) && errno != ENOENT) {
        // Taken before the log call, whose own work could change errno.
        int error = errno;
        WriteLog(LogLevel::Warning, "The original \"%s\" of a converted table stays: %s",
                 original.c_str(), FormatWin32Error(error).c_str());
    }
}

int ReadVersionFile(const std::filesystem::path& table)
{
    CRetryFile versionFile;
    if (!versionFile.Open(WithSuffix(table, ".ver"), FileMode::modeRead | FileMode::shareDenyWrite))
        return windowsTableVersion; // headerless files come from the Windows program only
    char bytes[4];
    std::size_t got = 0;
    int error = 0; // a short file is no system error
    try {
        got = versionFile.Read(bytes, sizeof bytes);
    } catch (const FileException& failure) {
        error = failure.GetOsError();
    }
    // A failed read leaves got at 0 and ends here with the system's error, a short file with error
    // 0.
    if (got != sizeof bytes)
        ThrowZqkException(InternalErrorText(), error);
    return LoadInt32(bytes);
}

void ConvertHeaderlessTable(const std::filesystem::path& table, int version)
{
    auto copyPath = NewCopyPath(table);
    KeepOriginal(table);
    if (!RemoveNewCopy(table))
        ThrowZqkException("Cannot remove the unfinished copy \"" + copyPath.string() + "\".",
                          EEXIST);
    {
        // The block ends the life of both file objects before the copy is marked and renamed.
        DataFile source;
        if (!source.Open(table, true, false))
            ThrowOpenError(table, errno);
        DataFile copy;
        if (!copy.Open(copyPath, false, true))
            ThrowOpenError(copyPath, errno);
        try {
            copy.SetLength(0);
            CopyContentAfterHeader(source, copy);
        } catch (...) {
            copy.Close();
            RemoveNewCopy(table);
            throw;
        }
    }
    MarkNewCopyFinished(table, version, false);
    CommitNewCopy(table);
    // A ".ver" file left behind is harmless: it is read only for a file without a header.
    auto versionPath = WithSuffix(table, ".ver");
    // Only after the commit: up to then the table has no header, and a repeated conversion still
    // needs the version from this file.
    if (!RetryDeleteFile(versionPath) && errno != ENOENT) {
        int error = errno;
        WriteLog(LogLevel::Warning, "The version file \"%s\" of a converted table stays: %s",
                 versionPath.c_str(), FormatWin32Error(error).c_str());
    }
}

} // namespace DataLayer

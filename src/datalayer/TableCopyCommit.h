// The ".new" copy through which a table file is rebuilt (an upgrade to the current layout, or
// the header-less conversion), and its safe replacement of the original.
//
// The original is never touched until the copy is complete: the copy and its memo companions are
// flushed to the disk, then its header receives the finished mark and is flushed again, and only
// then are the companions and finally the copy renamed over the originals. A finished copy that
// is still present (a crash or a failed rename during that replacement) is the good copy: the
// next open of the table completes the replacement before it reads anything. A copy without the
// mark was never finished and is simply removed.
#pragma once

#include <filesystem>

namespace DataLayer {

// The path with the text appended: "LISTS.CST" + ".dat1" is "LISTS.CST.dat1".
std::filesystem::path WithSuffix(const std::filesystem::path& path, const char* suffix);
std::filesystem::path NewCopyPath(const std::filesystem::path& table);
std::filesystem::path MemoDataPath(const std::filesystem::path& table);
std::filesystem::path FreeBlockPath(const std::filesystem::path& table);

// The table's ".new" copy exists and carries the finished mark.
bool IsFinishedNewCopy(const std::filesystem::path& table);

// Flushes the closed copy (and, for a layout with memo columns, its companions, creating empty
// ones when missing so that the replacement can tell renamed companions from absent ones), then
// marks its header finished with the version and flushes it again. Throws CZqkException.
void MarkNewCopyFinished(const std::filesystem::path& table, int version, bool hasMemoColumns);

// Renames the finished copy's companions that exist, then the copy, over the originals and
// flushes the folder. Throws CZqkException; the copy then stays for the next open.
void CommitNewCopy(const std::filesystem::path& table);

// Completes an interrupted replacement when a finished copy is present. False on failure, with
// errno telling why.
bool FinishInterruptedCommit(const std::filesystem::path& table);

// Removes an unfinished copy with its companions. False when something could not be removed.
bool RemoveNewCopy(const std::filesystem::path& table);

} // namespace DataLayer

// Table files of the oldest versions had no header: the records start at offset 0 and the
// version lies in a companion file, the table path with ".ver" appended.
#pragma once

#include <filesystem>

namespace DataLayer {

// The int32 in the ".ver" file; the current version when that file cannot be opened. A file
// that opens but holds fewer than 4 bytes raises the Internal error.
int ReadVersionFile(const std::filesystem::path& table);

// Gives the file a header with the version: the content moves up by 100 bytes unchanged. It is
// written into the ".new" copy and replaces the original only once finished (TableCopyCommit),
// so an interruption never leaves a half-moved file; then the ".ver" file is deleted.
// Throws CZqkException.
void ConvertHeaderlessTable(const std::filesystem::path& table, int version);

} // namespace DataLayer

// Table files of the oldest versions had no header: the records start at offset 0 and the
// version lies in a companion file, the table path with ".ver" appended.
#pragma once

#include <cstdint>
#include <filesystem>

namespace DataLayer {

// The int32 in the ".ver" file; the Windows program's version when that file cannot be opened.
// A file that opens but holds fewer than 4 bytes raises the Internal error.
int ReadVersionFile(const std::filesystem::path& table);

// Whether a file of `length` bytes can be a header-less table whose records are `recordLength`
// bytes long: a whole number of them. A headed file whose signature was damaged rarely is, so
// it is refused instead of being taken apart into garbage records.
bool CanBeHeaderless(std::int64_t length, int recordLength);

// Gives the file a header with the version: the content moves up by 100 bytes unchanged. It is
// written into the ".new" copy and replaces the original only once finished (TableCopyCommit),
// so an interruption never leaves a half-moved file; then the ".ver" file is deleted. The
// original stays beside it as "<table>.orig" until RemoveConversionOriginal, which the opener
// calls once the table is open at its new layout. Throws CZqkException.
void ConvertHeaderlessTable(const std::filesystem::path& table, int version);
void RemoveConversionOriginal(const std::filesystem::path& table);

} // namespace DataLayer

// Path helpers on std::filesystem: a readable-file test, the path of a file relative to a folder
// that contains it, and the copy of a whole folder tree (used to bring an older data folder into
// the new one).
#pragma once

#include <filesystem>

// True when the path names a file that an input stream can open; never throws. A folder is not a
// readable file.
bool IsFileReadable(const std::filesystem::path& path);

// The components of `path` that follow those it shares with `base` (both made absolute first;
// an empty path stays empty), joined with "/". Components of `base` left over are not turned into
// ".." steps, so callers pass paths found inside `base`. Throws std::filesystem::filesystem_error
// when a path cannot be made absolute.
std::filesystem::path MakeRelativePath(const std::filesystem::path& base,
                                       const std::filesystem::path& path);

// Copies every file and sub-folder below `source` into the existing folder `destination`,
// replacing files of the same relative name. Links and special files are skipped. Throws
// std::filesystem::filesystem_error at the first failure and leaves what was copied so far; a
// destination that is the source or lies inside it is refused before anything is touched.
void CopyFolderRecursively(const std::filesystem::path& source,
                           const std::filesystem::path& destination);

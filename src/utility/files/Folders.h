// Folder trees: creating a folder with its missing parents, deleting a folder with everything in
// it, and listing the files of a folder by wildcard.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

// Creates the folder and its missing parents, from the top down. An existing folder (also one
// that another process creates at the same moment) and an empty path are success. Throws
// CZqkException "Failed to create the directory \"<path>\". Disk full?" with the system error
// otherwise, also when a file of that name is in the way.
void MakeDir(const std::filesystem::path& path);
// MakeDir as a flag, the reason left as the last error.
bool MakeDirEx(const std::filesystem::path& path);

// Deletes every file and sub-folder, then the folder. Files are deleted under the retry policy.
// Symbolic links are removed, never followed; a folder path that is itself a link is refused.
// False with the last error at the first failure; an empty path fails.
bool DeleteFolderRecursively(const std::filesystem::path& folder);

// Calls `onFile` with the full path of every file (not folder) of the folder whose name matches
// the wildcard spec, in the order the file system lists them. The spec is matched without regard
// to case and may hold several patterns separated by ";"; "*.*" matches every name. With
// `recursive` each sub-folder (not a link to one) is entered where it is listed. A folder that
// cannot be listed is skipped silently.
void EnumFiles(const std::filesystem::path& folder, const std::string& spec,
               const std::function<void(const std::filesystem::path&)>& onFile, bool recursive);

// The number of files EnumFiles would report.
std::size_t CountFiles(const std::filesystem::path& folder, const std::string& spec,
                       bool recursive);

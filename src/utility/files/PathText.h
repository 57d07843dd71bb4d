// Path texts: joining and splitting paths, extensions, file-name cleaning, and the program's and
// process's folders. Only "/" separates components. Nothing here touches the file system except
// IsSamePath, GetModuleFolder, GetCurrentFolder and ChangeDirectory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// folder + "/" + name, without doubling a "/" that ends the folder; an empty folder gives the
// name alone. Unlike std::filesystem's operator/, a name starting with "/" stays below the folder.
std::filesystem::path CombinePath(const std::filesystem::path& folder,
                                  const std::filesystem::path& name);

// The last component: the text after the last "/"; "" for "" or a path ending in "/".
std::filesystem::path GetFileName(const std::filesystem::path& path);

// The path without its last component and the "/" before it; "" for a bare name, "/" for a
// component of the root.
std::filesystem::path GetFolderFromPath(const std::filesystem::path& path);

// The text after the last "." of the last component, "" when it has none ("c.tar.gz" gives "gz").
std::string GetFileExtension(const std::filesystem::path& path);

// The path without its extension and the "." before it; unchanged when the last component has no
// ".".
std::filesystem::path RemoveFileExtension(const std::filesystem::path& path);

// A copy fit to be one file name: each of < > : " / \ | and NUL becomes "-" (the wildcards "*"
// and "?" stay), and a name of dots only ("." or "..") has its dots turned into "-".
std::string MakeValidFileName(std::string_view text);

// Whether two paths name the same file or folder: the same file on disk (links and hard links
// included), or the same absolute path once "." and ".." are resolved. False when either is empty.
bool IsSamePath(const std::filesystem::path& first, const std::filesystem::path& second);

// The folder of the program file; empty when it cannot be read.
std::filesystem::path GetModuleFolder();

// The current working folder; empty when it cannot be read.
std::filesystem::path GetCurrentFolder();

// Makes the folder the current working folder; true on success (errno tells why not).
bool ChangeDirectory(const std::filesystem::path& folder);

// File names taken from a message (a part's "filename" or "name" parameter) come from whoever
// sent the message. Before one names a file on disk it is cut to its last path component and made
// a valid file name, so that no name can reach outside the folder it is saved into.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The text after the last "/" or "\", made valid by MakeValidFileName; "" when nothing usable
// remains (an empty name, ".", "..").
std::string SafeFileNameFromMessage(std::string_view name);

// The folder joined with SafeFileNameFromMessage of the name; an empty path when the name is
// refused or the path names a symbolic link (which could point anywhere).
std::filesystem::path SafePathInFolder(const std::filesystem::path& folder, std::string_view name);

// Whether a folder is this user's own: a real folder (no link) owned by this user whose mode
// grants none of the forbidden bits, so that no other local user can put or replace files in it.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

// Empty when it is; else why not ("not a folder", "owned by user 1001", "others may use it", or
// the system's reason it cannot be examined).
std::string FolderPrivacyProblem(const std::filesystem::path& folder, mode_t forbiddenModeBits);
// The same of an open folder: what is judged is the very folder later used through `descriptor`,
// whatever has since been renamed or put in its path's place.
std::string OpenFolderPrivacyProblem(int descriptor, mode_t forbiddenModeBits);

// A data folder's whole content, for comparing it before and after a step that must leave it as
// it was: relative path -> the file's bytes, "<dir>" for a folder, "-> target" for a symbolic
// link. What the program keeps for itself while it runs (its log, "Temp" and "Locks") is left
// out: those change whenever the program works.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace testsupport {

using FolderTree = std::map<std::string, std::string>;

FolderTree ReadDataFolderTree(const std::filesystem::path& folder);

// One line per entry that was added, removed or changed from `before` to `after` ("" when none),
// naming the entries and the sizes rather than printing whole binary files.
std::string FolderTreeChanges(const FolderTree& before, const FolderTree& after);

} // namespace testsupport

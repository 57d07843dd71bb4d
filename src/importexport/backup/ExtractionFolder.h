// The folder an archive is unpacked into, and the one gate every entry passes on the way. An
// entry's name is taken relative to the folder: "\" counts as a separator (zip archives made on
// Windows), "." parts and a leading "./" are dropped, and an absolute name, a drive letter or a
// ".." part refuses the entry. A link may only point down from its own folder (no absolute
// target, no ".."), so that no chain of links leads out of the folder and no later entry is
// written through a link to somewhere else. Refusals throw std::runtime_error naming the entry.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class PosixFile;

// The entry's path below the folder; empty for the folder itself ("." or "./"). Throws for a
// name that would leave the folder.
std::filesystem::path SafeEntryPath(std::string_view name);

class ExtractionFolder {
public:
    // `root` must exist; entries are created below it.
    explicit ExtractionFolder(std::filesystem::path root);

    const std::filesystem::path& Root() const { return root_; }

    void MakeDirectory(std::string_view name);
    // A new file in place of whatever the name held; its missing folders are made first. The
    // returned descriptor is open for writing; the caller closes it.
    int CreateFile(std::string_view name, unsigned mode);
    void MakeSymlink(std::string_view name, std::string_view target);
    // A second name for an entry unpacked before.
    void MakeHardLink(std::string_view name, std::string_view existingName);

private:
    // The full path of an entry, its folders made; empty names are refused.
    std::filesystem::path PrepareEntry(std::string_view name);
    void MakeParents(const std::filesystem::path& relative);

    std::filesystem::path root_;
};

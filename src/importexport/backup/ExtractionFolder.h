// The folder an archive is unpacked into, and the one gate every entry passes on the way. An
// entry's name is taken relative to the folder: "\" counts as a separator (zip archives made on
// Windows), "." parts and a leading "./" are dropped, and an absolute name, a drive letter or a
// ".." part refuses the entry. A link may only point down from its own folder (no absolute
// target, no ".."), so that no chain of links leads out of the folder and no later entry is
// written through a link to somewhere else. Refusals throw std::runtime_error naming the entry.
//
// The folder also counts what the archive makes it write, against a byte budget set when it is
// made: every file's size as its entry declares it (a sparse entry is refused, as the next backup
// would read all its holes), plus a header's worth per entry, so that a small archive cannot fill
// the disk. The writers pass on no more bytes than the entry declared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

class PosixFile;

// The entry's path below the folder; empty for the folder itself ("." or "./"). Throws for a
// name that would leave the folder.
std::filesystem::path SafeEntryPath(std::string_view name);

// What an archive may write: the free space of the folder's file system less a margin left for
// the rest of the machine, and at most `kUnpackedSizeMultiple` times the archive's own size (never
// less than `kSmallestUnpackBudget`). `reason` says which bound it is, for the error text.
struct UnpackBudget {
    std::uint64_t bytes = std::numeric_limits<std::uint64_t>::max();
    std::string reason;

    static constexpr std::uint64_t kUnpackedSizeMultiple = 100;
    static constexpr std::uint64_t kSmallestUnpackBudget = 16u << 20;
    static constexpr std::uint64_t kFreeSpaceMargin = 64u << 20;

    // Throws std::runtime_error when the archive or the folder's file system cannot be read.
    static UnpackBudget For(const std::filesystem::path& archive,
                            const std::filesystem::path& folder);
};

// std::runtime_error "The archive entry "<name>" <why>."
[[noreturn]] void RefuseArchiveEntry(std::string_view name, const std::string& why);

class ExtractionFolder {
public:
    // `root` must exist; entries are created below it.
    explicit ExtractionFolder(std::filesystem::path root, UnpackBudget budget = {});

    const std::filesystem::path& Root() const { return root_; }

    void MakeDirectory(std::string_view name);
    // A new file of `declaredSize` bytes (reserved first) in place of whatever the name held; its
    // missing folders are made first. The returned descriptor is open for writing; the caller
    // closes it and writes no more than the declared size.
    int CreateFile(std::string_view name, unsigned mode, std::uint64_t declaredSize);
    void MakeSymlink(std::string_view name, std::string_view target);
    // A second name for an entry unpacked before.
    void MakeHardLink(std::string_view name, std::string_view existingName);

private:
    // Counts an entry of `declaredSize` bytes against the budget; throws, naming the entry and the
    // bound, once the archive's total passes it.
    void Reserve(std::string_view name, std::uint64_t declaredSize);
    // The full path of an entry, its folders made; empty names are refused.
    std::filesystem::path PrepareEntry(std::string_view name);
    void MakeParents(const std::filesystem::path& relative);

    std::filesystem::path root_;
    UnpackBudget budget_;
    std::uint64_t reserved_ = 0;
};

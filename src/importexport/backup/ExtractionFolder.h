// The folder an archive is unpacked into, and the one gate every entry passes on the way. An
// entry's name is taken relative to the folder: "\" counts as a separator (zip archives made on
// Windows), "." parts and a leading "./" are dropped, and an absolute name, a drive letter or a
// ".." part refuses the entry. A link may only point down from its own folder (no absolute
// target, no ".."), so that no chain of links leads out of the folder and no later entry is
// written through a link to somewhere else. Refusals throw std::runtime_error naming the entry.
//
// The folder also counts what the archive makes it write, against the bounds set when it is made,
// so that a small archive can fill neither the disk's space nor its inodes: every file's size as
// its entry declares it, in whole blocks (a sparse entry is refused, as the next backup would read
// all its holes), a block for every folder it makes, listed or implied by an entry's path, and
// one entry for each archive entry and each folder made. A bound is checked before the step that
// would cross it, so a refusal comes once the bound is reached, not after the archive's end. The
// writers pass on no more bytes than the entry declared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

class PosixFile;

// The entry's path below the folder; empty for the folder itself ("." or "./"). Throws for a
// name that would leave the folder, and for one deeper or longer than any data folder's entry
// (its deepest, a queued message, lies five parts down), before anything of it is made.
std::filesystem::path SafeEntryPath(std::string_view name);
inline constexpr std::size_t kMaxEntryDepth = 32;
inline constexpr std::size_t kMaxEntryNameBytes = 1024;

// What an archive may write: the free space of the folder's file system less a margin left for
// the rest of the machine, and at most `kUnpackedSizeMultiple` times the archive's own size (never
// less than `kSmallestUnpackBudget`); as many files, folders and links as the file system has free
// inodes less a margin, and at most one per `kArchiveBytesPerEntry` bytes of the archive (never
// fewer than `kSmallestEntryBound`, more than a data folder's backup holds). The reasons say
// which bound it is, for the error text.
struct UnpackBudget {
    std::uint64_t bytes = std::numeric_limits<std::uint64_t>::max();
    std::string reason;
    std::uint64_t entries = std::numeric_limits<std::uint64_t>::max();
    std::string entriesReason;

    static constexpr std::uint64_t kUnpackedSizeMultiple = 100;
    static constexpr std::uint64_t kSmallestUnpackBudget = 16u << 20;
    static constexpr std::uint64_t kFreeSpaceMargin = 64u << 20;
    static constexpr std::uint64_t kArchiveBytesPerEntry = 100;
    static constexpr std::uint64_t kSmallestEntryBound = 100'000;
    static constexpr std::uint64_t kFreeInodeMargin = 10'000;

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
    // Counts one more entry that takes `bytes` of the disk against the budget; throws, naming the
    // entry and the bound, when the archive's total would pass either bound.
    void Reserve(std::string_view name, std::uint64_t bytes);
    // The full path of an entry, its folders made; empty names are refused.
    std::filesystem::path PrepareEntry(std::string_view name);
    // Makes the missing folders on the way to the entry, each counted against the budget.
    void MakeParents(std::string_view name, const std::filesystem::path& relative);

    std::filesystem::path root_;
    UnpackBudget budget_;
    std::uint64_t reserved_ = 0;
    std::uint64_t entriesMade_ = 0;
};

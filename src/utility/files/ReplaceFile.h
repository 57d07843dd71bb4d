// Replacing a file's contents so that readers see either the old or the new file, never a part:
// the bytes go to a new file in the same folder ("<name>.XXXXXX.tmp"), which is synced and then
// renamed over the old one. A failure leaves the old file as it was; a kill -9 before the rename
// leaves the temporary file, which RemoveStaleTemporaries removes.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// A replacement written piece by piece, for files too large to hold whole; ReplaceFileContents
// is one Open, one Write and Commit. Each step returns 0 or the errno value of what failed.
// Without Commit the temporary copy is removed and the target stays as it was.
class FileReplacement {
public:
    // A symbolic link is followed: the file it points to is replaced and the link stays.
    explicit FileReplacement(const std::filesystem::path& path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Makes the temporary copy with `createMode` less the umask, then sets `exactMode` when given.
    int Open(mode_t createMode, std::optional<mode_t> exactMode = std::nullopt);
    int Write(std::string_view bytes);
    // Syncs the copy, renames it over the target and syncs the folder.
    int Commit();
    const std::filesystem::path& Target() const { return target_; }

private:
    std::filesystem::path target_;
    std::string temporary_;
    int fd_ = -1;
};

// The permission bits of an existing file; none when there is no such file.
std::optional<mode_t> ExistingFileMode(const std::filesystem::path& path);

// Returns 0, or the errno value of the step that failed. A symbolic link is followed, so the file
// it points to is replaced and the link stays. `mode` is used when the file does not exist yet;
// an existing file keeps its permission bits.
int ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes,
                        mode_t mode = 0600);
// The same for a file only this user may read: it ends with mode 0600 whatever it had, so a copy
// that an older version wrote readable by others is closed too.
int ReplacePrivateFileContents(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary files that interrupted replacements of the file left behind. Only for a
// caller that excludes every other writer of the file (a named mutex), since a temporary file
// of a replacement still running would go too. Failures are ignored: the next call tries again.
void RemoveStaleTemporaries(const std::filesystem::path& path);

// Called in this process after each temporary copy is synced and before it is renamed; crash
// tests stop a writer there. Empty unless set.
void SetBeforeReplaceRenameHook(std::function<void()> hook);

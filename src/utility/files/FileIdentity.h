// Which file a path named, and which version of it: a copy of a file's contents kept beside its
// identity is still current while a later look finds the same identity.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{}; // moves on a rename or a change of rights too: a stricter check

    FileIdentity() = default;
    explicit FileIdentity(const struct stat& info);

    bool operator==(const FileIdentity& other) const;
};

// The identity of the file the path names now; nothing when it cannot be looked at.
std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path);

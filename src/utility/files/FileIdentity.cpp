/*
 * Takes device, inode, size and two timestamps from stat and compares them all, so a difference in
 * one is enough to make two identities unequal.
 */
#include "utility/files/FileIdentity.h"

namespace {

bool SameTime(const timespec& first, const timespec& second)
{
    return first.tv_sec == second.tv_sec && first.tv_nsec == second.tv_nsec;
}

} // namespace

FileIdentity::FileIdentity(const struct stat& info)
    : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim), changed(info.st_ctim)
{
}

bool FileIdentity::operator==(const FileIdentity& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path)
{
    struct stat info {};
    // stat follows symbolic links, so the identity is that of the link's target.
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity(info);
}

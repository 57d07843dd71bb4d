#include "engine/SentMessageHeader.h"

#include <sys/stat.h>

#include <optional>

namespace {

struct SentFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    timespec modified{};

    bool operator==(const SentFileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<SentFileIdentity> IdentifySentFile(const std::filesystem::path& file)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return std::nullopt;
    return SentFileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_ctim,
                            status.st_mtim};
}

struct LastSentHeader {
    std::filesystem::path file;
    SentFileIdentity identity;
    CMimeHeader header;
};

} // namespace

bool LoadSentMessageHeader(const std::filesystem::path& file, CMimeHeader& header)
{
    thread_local std::optional<LastSentHeader> last;
    // Taken before the read: a file replaced while it is read does not match next time.
    const std::optional<SentFileIdentity> identity = IdentifySentFile(file);
    if (identity && last && last->file == file && last->identity == *identity) {
        header = last->header;
        return true;
    }
    last.reset();
    if (!header.LoadFromFile(file))
        return false;
    if (identity)
        last = LastSentHeader{file, *identity, header};
    return true;
}

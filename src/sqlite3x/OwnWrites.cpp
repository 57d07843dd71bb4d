#include "sqlite3x/OwnWrites.h"

#include "utility/log/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace sqlite3x {

namespace {

// The inode tells the file from one that replaced it (a restore, a file deleted and made anew).
std::optional<std::uint64_t> InodeOf(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_ino);
}

} // namespace

OwnWrites::OwnWrites(std::filesystem::path databasePath)
    : database_(std::move(databasePath)), note_(database_.string() + kNoteSuffix)
{
    std::ifstream in(note_);
    std::uint64_t inode = 0;
    std::uint32_t counter = 0;
    if (in >> inode >> counter && InodeOf(database_) == inode)
        known_ = counter;
}

OwnWrites::~OwnWrites()
{
    if (noteFile_ >= 0)
        ::close(noteFile_);
}

bool OwnWrites::IsKnown(std::uint32_t counter) const
{
    std::lock_guard lock(mutex_);
    return known_ == counter;
}

void OwnWrites::Advance(std::uint32_t before, std::uint32_t after, bool vouched)
{
    std::lock_guard lock(mutex_);
    if (known_ == after || (!vouched && known_ != before))
        return;
    known_ = after;
    Note(after);
}

// One write of a record of fixed width over the last, without a sync, the file kept open: a
// commit of the program's pays one system call for it. A note cut short or lost by a crash reads
// as none or as another file's, and one older than the file as another program's change; each
// costs a check, and none can hide a change, since the note is written only after the commit it
// describes.
void OwnWrites::Note(std::uint32_t counter)
{
    if (!inode_)
        inode_ = InodeOf(database_);
    if (noteFile_ < 0)
        noteFile_ = ::open(note_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    char record[40];
    const int length = std::snprintf(record, sizeof record, "%020llu %010u\n",
                                     static_cast<unsigned long long>(inode_.value_or(0)), counter);
    if (!inode_ || noteFile_ < 0 || ::pwrite(noteFile_, record, length, 0) != length)
        WriteLog(LogLevel::Warning,
                 "Cannot write %s: the next start checks the rows of %s once more.\n",
                 note_.string().c_str(), database_.string().c_str());
}

} // namespace sqlite3x

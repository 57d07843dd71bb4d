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
    : database_(std::move(databasePath)), note_(database_.string() + kNoteSuffix),
      stamps_(std::random_device{}())
{
    ReadNote();
}

OwnWrites::~OwnWrites()
{
    if (noteFile_ >= 0)
        ::close(noteFile_);
}

// A note of an earlier version holds no stamp and reads as none. The note this process wrote last
// is taken from memory while the file is the one it names: a stat instead of reading the note
// (the stores reopen at every opening of the lists). Under the lock, so that a commit noted
// meanwhile is not forgotten.
void OwnWrites::ReadNote()
{
    std::lock_guard lock(mutex_);
    known_.reset();
    inode_ = InodeOf(database_);
    if (written_) {
        if (written_->inode == inode_)
            known_ = written_->state;
        return;
    }
    std::ifstream in(note_);
    Record noted;
    if (in >> noted.inode >> noted.state.stamp >> noted.state.counter && noted.inode == inode_)
        known_ = noted.state;
}

bool OwnWrites::IsKnown(FileState state) const
{
    std::lock_guard lock(mutex_);
    return known_ == state;
}

std::uint32_t OwnWrites::NewStamp()
{
    std::lock_guard lock(mutex_);
    std::uint32_t stamp = 0;
    do
        stamp = static_cast<std::uint32_t>(stamps_());
    while (known_ && stamp == known_->stamp);
    return stamp;
}

void OwnWrites::Advance(FileState before, FileState after, bool stamped, bool vouched)
{
    std::lock_guard lock(mutex_);
    if (known_ == after || !stamped || (!vouched && known_ != before))
        return;
    known_ = after;
    Note(after);
}

// One write of a record of fixed width over the last, without a sync, the file kept open: a
// commit of the program's pays one system call for it. A note cut short or lost by a crash reads
// as none or as another file's, and one older than the file as another program's change; each
// costs a check, and none can hide a change, since the note is written only after the commit it
// describes. The stamp comes before the counter: a record cut between them pairs a new stamp with
// an older counter, a state no file has.
void OwnWrites::Note(FileState state)
{
    if (!inode_)
        inode_ = InodeOf(database_);
    if (noteFile_ < 0)
        noteFile_ = ::open(note_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    char record[48];
    const int length = std::snprintf(record, sizeof record, "%020llu %010u %010u\n",
                                     static_cast<unsigned long long>(inode_.value_or(0)),
                                     state.stamp, state.counter);
    if (inode_ && noteFile_ >= 0 && ::pwrite(noteFile_, record, length, 0) == length) {
        written_ = Record{*inode_, state};
        return;
    }
    written_.reset();
    WriteLog(LogLevel::Warning,
             "Cannot write %s: the next start checks the rows of %s once more.\n",
             note_.string().c_str(), database_.string().c_str());
}

} // namespace sqlite3x

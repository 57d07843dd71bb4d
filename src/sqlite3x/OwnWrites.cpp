#include "sqlite3x/OwnWrites.h"

#include "utility/log/Log.h"

#include <sys/stat.h>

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

// Written in place without a sync: a note cut short or lost by a crash reads as none, and one
// older than the file as another program's change; both cost a check, and neither can hide a
// change, since the note is written only after the commit it describes.
void OwnWrites::Note(std::uint32_t counter)
{
    const std::optional<std::uint64_t> inode = InodeOf(database_);
    std::ofstream out(note_, std::ios::trunc);
    if (inode)
        out << *inode << ' ' << counter << '\n';
    if (!out)
        WriteLog(LogLevel::Warning,
                 "Cannot write %s: the next start checks the rows of %s once more.\n",
                 note_.string().c_str(), database_.string().c_str());
}

} // namespace sqlite3x

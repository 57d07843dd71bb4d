// What this process knows of one database file's writers: the file's change counter (the number
// SQLite adds one to at every commit that changes the file, bytes 24 to 27 of its header) at the
// last point up to which every commit was this process's own, or was checked.
//
// Each connection of the process that commits in its writer's turn reads the counter inside the
// commit (its transaction's state, under its lock), and after it the counter again and the
// pager's count of changes across a new taking of the lock (a count that went further than its
// own commit means another connection, and so perhaps another program, committed meanwhile);
// only a commit that began at the known counter and met no other moves it on. A reader that
// finds the counter elsewhere knows that the file was changed by someone else since: a commit by
// another program, or one of this process that could not be followed (then a needless check
// follows, never a missed one).
//
// The known counter is kept in a file beside the database (its name + ".written") with the
// database's inode, after every commit that moves it, so that the next run of the program knows
// whether another program wrote while it was closed. A lost or stale note only asks for a check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

namespace sqlite3x {

class OwnWrites {
public:
    static constexpr const char* kNoteSuffix = ".written";

    // Takes the note of an earlier run where it belongs to the file now at that path.
    explicit OwnWrites(std::filesystem::path databasePath);
    ~OwnWrites();
    OwnWrites(const OwnWrites&) = delete;
    OwnWrites& operator=(const OwnWrites&) = delete;

    // Whether the counter read now is the one of the file's last known state.
    bool IsKnown(std::uint32_t counter) const;
    // A transaction of this process that met no other commit took the file from `before` to
    // `after`: the known counter moves on when it was `before`, or whatever it was when the
    // transaction vouched for the whole file (read all of it that it had to).
    void Advance(std::uint32_t before, std::uint32_t after, bool vouched);

private:
    void Note(std::uint32_t counter);

    const std::filesystem::path database_;
    const std::filesystem::path note_;
    mutable std::mutex mutex_; // guards known_ and the note
    std::optional<std::uint32_t> known_;
    std::optional<std::uint64_t> inode_; // of the database, read at the first note
    int noteFile_ = -1;                  // open from the first note on
};

} // namespace sqlite3x

// What this process knows of one database file's writers: the file's state (FileState) at the
// last point up to which every commit was this process's own, or was checked.
//
// The state is SQLite's change counter (the number SQLite adds one to at every commit that changes
// the file) with a stamp that each commit of this process writes into the file: a fresh random
// number in the header's application id, written by the transaction's first change. Another
// program's commit moves the counter and keeps the stamp; so a copy of the file taken before one
// of this process's commits, changed as often elsewhere and put back (same counter), still holds
// an older stamp and is told from the file this process left.
//
// Each connection of the process that commits in its writer's turn reads the state inside the
// commit (its transaction's state, under its lock), and after it the state again and the pager's
// count of changes across a new taking of the lock (a count that went further than its own commit
// means another connection, and so perhaps another program, committed meanwhile); only a stamped
// commit that began at the known state and met no other moves it on. A reader that finds the state
// elsewhere knows that the file was changed by someone else since: a commit by another program,
// or one of this process that could not be followed (then a needless check follows, never a
// missed one).
//
// The known state is kept in a file beside the database (its name + ".written") with the
// database's inode, after every commit that moves it, so that the next run of the program knows
// whether another program wrote while it was closed. A lost or stale note only asks for a check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>

namespace sqlite3x {

// What the header of a database file says of its last commit.
struct FileState {
    std::uint32_t counter = 0; // SQLite's change counter, bytes 24 to 27
    std::uint32_t stamp = 0;   // the application id, bytes 68 to 71: the stamp of OwnWrites
    bool operator==(const FileState&) const = default;
};

class OwnWrites {
public:
    static constexpr const char* kNoteSuffix = ".written";

    // Takes the note of an earlier run where it belongs to the file now at that path.
    explicit OwnWrites(std::filesystem::path databasePath);
    ~OwnWrites();
    OwnWrites(const OwnWrites&) = delete;
    OwnWrites& operator=(const OwnWrites&) = delete;

    // Forgets what this run knew and takes the note again as at the start, where it names the
    // inode of the file now at the path: that may be another file now (a restore), whatever its
    // counter.
    void ReadNote();
    // Whether the state read now is the one of the file's last known state.
    bool IsKnown(FileState state) const;
    // A stamp for the next commit, none of the known state's.
    std::uint32_t NewStamp();
    // A transaction of this process that met no other commit took the file from `before` to
    // `after`: the known state moves on when it was `before`, or whatever it was when the
    // transaction vouched for the whole file (read all of it that it had to). A commit that wrote
    // no stamp of its own moves nothing.
    void Advance(FileState before, FileState after, bool stamped, bool vouched);

private:
    struct Record {
        std::uint64_t inode = 0;
        FileState state;
    };
    void Note(FileState state);

    const std::filesystem::path database_;
    const std::filesystem::path note_;
    mutable std::mutex mutex_; // guards everything below
    std::optional<FileState> known_;
    std::optional<std::uint64_t> inode_; // of the database, read at each reading of the note
    std::optional<Record> written_;      // the note as this process wrote it last
    int noteFile_ = -1;                  // open from the first note on
    std::mt19937 stamps_;
};

} // namespace sqlite3x

#include "senddaemon/MessageFiles.h"

#include "utility/Folders.h"
#include "utility/LastError.h"
#include "utility/PathText.h"
#include "utility/RetryPolicy.h"
#include "utility/TempNames.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace SendDaemon {

namespace {

// How many fresh names a writer tries when the chosen one turns out to be taken.
constexpr int kNameAttempts = 20;

// An open descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void Reset(int fd = -1)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Makes a rename in the folder durable; a folder that refuses to be synced is no failure, the
// file's own data is on disk already.
void SyncFolderEntries(const fs::path& folder)
{
    Descriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid())
        fsync(directory.get());
}

// Takes an exclusive flock without waiting; false (errno EWOULDBLOCK) when a holder has one.
bool TryLockExclusive(int fd)
{
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Renames without replacing: errno EEXIST when the target exists. Where the file system cannot
// refuse a replacement itself, the existence test stands in; every name was reserved before
// through its exclusive ".part" file, so only a file of an earlier run can be in the way.
bool RenameNoReplace(const fs::path& from, const fs::path& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (access(to.c_str(), F_OK) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

void SetSystemError(const char* what, const fs::path& path, int error)
{
    SetLastErrorText(std::string(what) + " \"" + path.string() + "\": " + FormatWin32Error(error));
}

// Reserves "<number>.eml.part" in the folder; `message` receives "<number>.eml".
bool ReserveName(const fs::path& folder, fs::path& part, fs::path& message)
{
    if (!CreateTempFileNameEx(folder, "eml.part", part))
        return false;
    message = RemoveFileExtension(part);
    return true;
}

bool CheckFolder(const fs::path& folder)
{
    if (folder.empty()) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    return MakeDirEx(folder);
}

enum class Outcome { Done, TryAnotherName, Failed };

// One attempt of PublishMessage under one reserved name.
Outcome PublishUnder(const fs::path& part, const fs::path& message,
                     const std::function<int(int)>& writeContent)
{
    // A cleaner that took the reserved file first has removed it or is about to.
    Descriptor file(open(part.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.valid()) {
        if (errno == ENOENT)
            return Outcome::TryAnotherName;
        SetSystemError("Cannot open", part, errno);
        return Outcome::Failed;
    }
    if (!TryLockExclusive(file.get()))
        return Outcome::TryAnotherName;
    int error = writeContent(file.get());
    if (error == 0 && fsync(file.get()) != 0)
        error = errno;
    if (error != 0) {
        unlink(part.c_str());
        SetSystemError("Cannot write", part, error);
        return Outcome::Failed;
    }
    if (RenameNoReplace(part, message))
        return Outcome::Done;
    error = errno;
    unlink(part.c_str());
    if (error == EEXIST || error == ENOENT)
        return Outcome::TryAnotherName;
    SetSystemError("Cannot rename", part, error);
    return Outcome::Failed;
}

// Writes a new message file in the folder. A kill -9 before the rename leaves at most a
// "<number>.eml.part" (empty or partly written, never walked, removed later by
// RemoveAbandonedMessageParts); after the rename the message is complete on disk.
bool PublishMessage(const fs::path& folder, const std::function<int(int)>& writeContent,
                    fs::path& file)
{
    if (!CheckFolder(folder))
        return false;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        fs::path part;
        fs::path message;
        if (!ReserveName(folder, part, message))
            return false;
        switch (PublishUnder(part, message, writeContent)) {
        case Outcome::Done:
            SyncFolderEntries(folder);
            file = message;
            return true;
        case Outcome::Failed:
            return false;
        case Outcome::TryAnotherName:
            break;
        }
    }
    SetLastErrorText("No free message file name in \"" + folder.string() + "\"");
    return false;
}

int CopyContent(int from, int to)
{
    char block[65536];
    for (;;) {
        ssize_t got = read(from, block, sizeof block);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        if (int error = WriteAll(to, std::string_view(block, static_cast<std::size_t>(got))))
            return error;
    }
}

// An exclusive flock on the source under the retry policy, so that no file object of the program
// (a writer, a dispatcher testing the file) holds it while it moves.
bool ClaimSource(const fs::path& source, Descriptor& claim)
{
    bool claimed = RetryOnSharingViolation([&] {
        claim.Reset(open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        return claim.valid() && TryLockExclusive(claim.get());
    });
    if (!claimed)
        SetSystemError("Cannot move", source, errno);
    return claimed;
}

// Moves across file systems: a whole copy is published first, then the source is deleted. A kill
// -9 between the two leaves the message in both places.
bool MoveByCopy(const fs::path& source, const fs::path& folder, fs::path& file)
{
    if (!CopyMessageToFolder(source, folder, file))
        return false;
    if (unlink(source.c_str()) != 0) {
        SetSystemError("Cannot delete", source, errno);
        unlink(file.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string WithCrLfLineEnds(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            result += '\r';
        result += text[i];
    }
    return result;
}

bool SaveMessageToFolder(std::string_view text, const fs::path& folder, fs::path& file)
{
    if (text.empty()) {
        SetLastErrorText("An empty message cannot be queued.");
        return false;
    }
    std::string bytes = WithCrLfLineEnds(text);
    return PublishMessage(folder, [&](int fd) { return WriteAll(fd, bytes); }, file);
}

bool CopyMessageToFolder(const fs::path& source, const fs::path& folder, fs::path& file)
{
    if (folder.empty()) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    Descriptor from(open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!from.valid()) {
        SetSystemError("Cannot read", source, errno);
        return false;
    }
    return PublishMessage(
        folder,
        [&](int fd) {
            lseek(from.get(), 0, SEEK_SET);
            return CopyContent(from.get(), fd);
        },
        file);
}

bool MoveMessageToFolder(const fs::path& source, const fs::path& folder, fs::path& file)
{
    if (!CheckFolder(folder))
        return false;
    Descriptor claim;
    if (!ClaimSource(source, claim))
        return false;
    // The rename is atomic: a kill -9 leaves the message either at the source or at the target.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        fs::path part;
        fs::path message;
        if (!ReserveName(folder, part, message))
            return false;
        bool moved = RenameNoReplace(source, message);
        int error = errno;
        unlink(part.c_str());
        if (moved) {
            SyncFolderEntries(folder);
            SyncFolderEntries(GetFolderFromPath(source));
            file = message;
            return true;
        }
        if (error == EXDEV)
            return MoveByCopy(source, folder, file);
        if (error != EEXIST) {
            SetSystemError("Cannot move", source, error);
            return false;
        }
    }
    SetLastErrorText("No free message file name in \"" + folder.string() + "\"");
    return false;
}

bool GetFileCountEx(const fs::path& folder, const std::string& pattern, std::size_t& count)
{
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        SetSystemError("Cannot list", folder, error ? error.value() : ENOTDIR);
        return false;
    }
    return CallEx("SendDaemon::GetFileCountEx",
                  [&] { count = CountFiles(folder, pattern, false); });
}

void RemoveAbandonedMessageParts(const fs::path& folder)
{
    EnumFiles(
        folder, "*.eml.part",
        [](const fs::path& part) {
            // A writer at work holds its lock; a crashed one's lock went with its process.
            Descriptor file(open(part.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            if (file.valid() && TryLockExclusive(file.get()))
                unlink(part.c_str());
        },
        false);
}

} // namespace SendDaemon

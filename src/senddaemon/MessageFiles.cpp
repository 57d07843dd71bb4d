#include "senddaemon/MessageFiles.h"

#include "utility/files/FileOperations.h"
#include "utility/files/FileStatus.h"
#include "utility/files/Folders.h"
#include "utility/runtime/LastError.h"
#include "utility/files/PathText.h"
#include "utility/files/RetryFile.h"
#include "utility/files/RetryPolicy.h"
#include "utility/files/TempNames.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace SendDaemon {

namespace {

// How many fresh names a writer tries when the chosen one turns out to be taken.
constexpr int kNameAttempts = 20;

// Makes a rename in the folder durable; a folder that refuses to be synced is no failure, the
// file's own data is on disk already.
void SyncFolderEntries(const fs::path& folder)
{
    if (int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// A rename that refuses to replace, errno EEXIST when the target exists; errno EINVAL or ENOSYS
// where the file system cannot refuse.
bool AtomicRenameNoReplace(const fs::path& from, const fs::path& to)
{
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool IsNoReplaceUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS;
}

// Renames without replacing: errno EEXIST when the target exists. Where the file system cannot
// refuse a replacement itself, the existence test stands in; every name was reserved before
// through its exclusive ".part" file, so only a file of an earlier run can be in the way.
bool RenameNoReplace(const fs::path& from, const fs::path& to)
{
    if (AtomicRenameNoReplace(from, to))
        return true;
    if (!IsNoReplaceUnsupported(errno))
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

using ContentWriter = std::function<void(PosixFile&)>;

enum class Outcome { Done, TryAnotherName, Failed };

// A part file created here and held from its creation on.
class NewPartFile : public PosixFile {
public:
    // Creates the file exclusively and locks it; errno tells why not (EEXIST: the name is taken,
    // EWOULDBLOCK: a cleaner took the new file first and removes it).
    bool Create(const fs::path& part)
    {
        int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd < 0)
            return false;
        fd_ = fd;
        path_ = part;
        while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EINTR)
                return false;
        }
        return true;
    }
};

// One attempt of PublishMessage under one drawn name: the part file is created, locked, written
// and synced, then renamed to the message's name.
Outcome PublishUnder(const fs::path& part, const fs::path& message,
                     const ContentWriter& writeContent)
{
    // The exclusive lock marks the part as being written. A cleaner that took the new file first
    // has removed it or is about to: another name is taken then.
    NewPartFile file;
    if (!file.Create(part)) {
        int error = errno;
        if (error == EEXIST || error == EWOULDBLOCK)
            return Outcome::TryAnotherName;
        if (file.IsOpen())
            unlink(part.c_str()); // made, but it could not be locked
        SetSystemError("Cannot create", part, error);
        return Outcome::Failed;
    }
    try {
        writeContent(file);
        file.Flush();
    } catch (const std::exception& error) {
        unlink(part.c_str());
        SetLastErrorMessageFromException(&error);
        return Outcome::Failed;
    }
    // Renamed while still locked: a reader testing the new file waits until it is closed.
    if (RenameNoReplace(part, message))
        return Outcome::Done;
    int error = errno;
    unlink(part.c_str());
    if (error == EEXIST || error == ENOENT)
        return Outcome::TryAnotherName;
    SetSystemError("Cannot rename", part, error);
    return Outcome::Failed;
}

// Calls the attempt with freshly reserved names until it is done or fails, or names run out.
bool WithFreshName(const fs::path& folder,
                   const std::function<Outcome(const fs::path& part, const fs::path& message)>& attempt)
{
    for (int count = 0; count < kNameAttempts; ++count) {
        fs::path part;
        fs::path message;
        if (!ReserveName(folder, part, message))
            return false;
        Outcome outcome = attempt(part, message);
        if (outcome != Outcome::TryAnotherName)
            return outcome == Outcome::Done;
    }
    SetLastErrorText("No free message file name in \"" + folder.string() + "\"");
    return false;
}

// Writes a new message file in the folder. A kill -9 before the rename leaves at most a
// "<number>.eml.part" (empty or partly written, never walked, removed later by
// RemoveAbandonedMessageParts); after the rename the message is complete on disk. With
// MoveSync::Durable the folder is synced too, so the new name survives a system crash.
// The part's exclusive creation reserves its name; the folder is made when it turns out missing.
bool PublishMessage(const fs::path& folder, const ContentWriter& writeContent, fs::path& file,
                    MoveSync sync)
{
    if (folder.empty()) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    bool folderChecked = false;
    for (int count = 0; count < kNameAttempts; ++count) {
        fs::path message = CombinePath(folder, DrawTempNameNumber() + ".eml");
        fs::path part = message;
        part += ".part";
        Outcome outcome = PublishUnder(part, message, writeContent);
        if (outcome == Outcome::Failed && !folderChecked && !DirectoryExists(folder)) {
            if (!CheckFolder(folder))
                return false;
            folderChecked = true;
            --count;
            continue;
        }
        if (outcome == Outcome::Done) {
            if (sync == MoveSync::Durable)
                SyncFolderEntries(folder);
            file = message;
        }
        if (outcome != Outcome::TryAnotherName)
            return outcome == Outcome::Done;
    }
    SetLastErrorText("No free message file name in \"" + folder.string() + "\"");
    return false;
}

// Moves across file systems: a whole copy is published first (with the source's time, as a
// rename keeps it), then the source is deleted. A kill -9 between the two leaves the message in
// both places.
bool MoveByCopy(const fs::path& source, const fs::path& folder, fs::path& file)
{
    std::time_t made = 0;
    if (!GetFileCreationTimeEx(source, made) || !CopyMessageToFolder(source, folder, file))
        return false;
    SetFileCreationTimeEx(file, made);
    if (unlink(source.c_str()) != 0) {
        SetSystemError("Cannot delete", source, errno);
        unlink(file.c_str());
        return false;
    }
    return true;
}

} // namespace

bool CMessageClaim::Take(const fs::path& file)
{
    Close();
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return false;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    fd_ = fd;
    path_ = file;
    return true;
}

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

bool SaveMessageToFolder(std::string_view text, const fs::path& folder, fs::path& file, MoveSync sync)
{
    if (text.empty()) {
        SetLastErrorText("An empty message cannot be queued.");
        return false;
    }
    std::string bytes = WithCrLfLineEnds(text);
    return PublishMessage(
        folder, [&](PosixFile& to) { to.Write(bytes.data(), bytes.size()); }, file, sync);
}

bool CopyMessageToFolder(const fs::path& source, const fs::path& folder, fs::path& file)
{
    CRetryFile from;
    FileException failure(FileException::Cause::none, -1, source);
    if (!from.Open(source, FileMode::modeRead | FileMode::shareDenyWrite, &failure)) {
        SetLastErrorMessageFromException(&failure);
        return false;
    }
    return PublishMessage(
        folder,
        [&](PosixFile& to) {
            from.SeekToBegin();
            if (!Copy(from, to))
                throw std::runtime_error(GetLastErrorMessage());
        },
        // The source may be deleted next (a move across file systems): the copy's name must be
        // on the disk first.
        file, MoveSync::Durable);
}

bool MoveMessageToFolder(const fs::path& source, const fs::path& folder, fs::path& file, MoveSync sync)
{
    // No file object of the program (a writer, a dispatcher testing the file) may hold the
    // source while it moves; a holder is waited for under the retry policy.
    CRetryFile claim;
    FileException failure(FileException::Cause::none, -1, source);
    if (!claim.Open(source, FileMode::modeRead | FileMode::shareExclusive, &failure)) {
        SetLastErrorMessageFromException(&failure);
        return false;
    }
    return MoveHeldMessageToFolder(claim, source, folder, file, sync);
}

bool MoveHeldMessageToFolder(PosixFile& claim, const fs::path& source, const fs::path& folder, fs::path& file,
                             MoveSync sync)
{
    if (folder.empty()) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    // The rename is atomic: a kill -9 leaves the message either at the source or at the target.
    auto outcomeOf = [&](bool moved, int error, const fs::path& message) {
        if (moved) {
            if (sync == MoveSync::Durable) {
                SyncFolderEntries(folder);
                SyncFolderEntries(GetFolderFromPath(source));
            }
            file = message;
            return Outcome::Done;
        }
        if (error == EXDEV) {
            claim.Close(); // the copy opens the source itself
            return MoveByCopy(source, folder, file) ? Outcome::Done : Outcome::Failed;
        }
        if (error == EEXIST)
            return Outcome::TryAnotherName;
        SetSystemError("Cannot move", source, error);
        return Outcome::Failed;
    };
    // Where the file system refuses a replacement itself, the rename claims a drawn name without
    // a reservation: a writer that reserved the same name finds it taken and draws another. The
    // target folder is made only when the rename finds it missing.
    bool folderMade = false;
    for (int count = 0; count < kNameAttempts; ++count) {
        fs::path message = CombinePath(folder, DrawTempNameNumber() + ".eml");
        bool moved = AtomicRenameNoReplace(source, message);
        int error = errno;
        if (!moved && error == ENOENT && !folderMade && access(source.c_str(), F_OK) == 0) {
            if (!CheckFolder(folder))
                return false;
            folderMade = true;
            --count;
            continue;
        }
        if (!moved && IsNoReplaceUnsupported(error))
            break;
        Outcome outcome = outcomeOf(moved, error, message);
        if (outcome != Outcome::TryAnotherName)
            return outcome == Outcome::Done;
    }
    if (!CheckFolder(folder))
        return false;
    return WithFreshName(folder, [&](const fs::path& part, const fs::path& message) {
        bool moved = RenameNoReplace(source, message);
        int error = errno;
        unlink(part.c_str());
        return outcomeOf(moved, error, message);
    });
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
            PosixFile file;
            if (file.Open(part, FileMode::modeRead | FileMode::shareExclusive))
                unlink(part.c_str());
        },
        false);
}

} // namespace SendDaemon

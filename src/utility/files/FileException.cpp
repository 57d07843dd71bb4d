/*
 * Turns an errno value and a file name into an exception with a cause and a readable message.
 * FromErrno maps the number to a Cause and passes both to the constructor, which composes the
 * message from a sentence for the cause and, for a number above zero, the text FormatWin32Error
 * gives for it.
 */
#include "utility/files/FileException.h"

#include "utility/runtime/LastError.h"

#include <cerrno>

namespace {

std::string CauseSentence(FileException::Cause cause, const std::string& name)
{
    using Cause = FileException::Cause;
    std::string quoted = "\"" + name + "\"";
    switch (cause) {
    case Cause::none:
        return "No error occurred with " + quoted + ".";
    case Cause::fileNotFound:
        return quoted + " was not found.";
    case Cause::badPath:
        return "All or part of the path " + quoted + " is invalid.";
    case Cause::tooManyOpenFiles:
        return quoted + " could not be opened because there are too many open files.";
    case Cause::accessDenied:
        return "Access to " + quoted + " was denied.";
    case Cause::invalidFile:
        return "An invalid file handle was used with " + quoted + ".";
    case Cause::directoryFull:
        return "There are no more directory entries for " + quoted + ".";
    case Cause::badSeek:
        return "Error setting the file pointer of " + quoted + ".";
    case Cause::hardIO:
        return "A hardware I/O error occurred while accessing " + quoted + ".";
    case Cause::sharingViolation:
        return quoted + " is in use by another process.";
    case Cause::lockViolation:
        return "A locking violation occurred while accessing " + quoted + ".";
    case Cause::diskFull:
        return "The disk is full while accessing " + quoted + ".";
    case Cause::endOfFile:
        return "An attempt was made to access " + quoted + " past its end.";
    case Cause::genericError:
        // genericError shares the sentence after the switch with values outside the enum.
        break;
    }
    return "An unknown error occurred while accessing " + quoted + ".";
}

std::string MessageOf(FileException::Cause cause, int osError, const std::string& name)
{
    std::string text = CauseSentence(cause, name);
    // Zero and the -1 for "no system error" add nothing, so the message ends after the cause
    // sentence.
    if (osError > 0)
        text += " " + FormatWin32Error(osError);
    return text;
}

} // namespace

// The base class is initialised before the members, so the message is made from fileName before
// the name is moved into fileName_.
FileException::FileException(Cause cause, int osError, std::filesystem::path fileName)
    : std::runtime_error(MessageOf(cause, osError, fileName.string())), cause_(cause),
      osError_(osError), fileName_(std::move(fileName))
{
}

// Several numbers share one cause, and numbers not listed become genericError; the exact number
// stays available through GetOsError when the exception comes from FromErrno.
FileException::Cause FileException::CauseFromErrno(int error)
{
    switch (error) {
    case 0:
        return Cause::none;
    case ENOENT:
        return Cause::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return Cause::badPath;
    case EMFILE:
    case ENFILE:
        return Cause::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    // OpenSharedFile reports a folder with EISDIR, so trying to open one counts as denied access.
    case EISDIR:
        return Cause::accessDenied;
    case EBADF:
        return Cause::invalidFile;
    case ESPIPE:
        return Cause::badSeek;
    case EIO:
        return Cause::hardIO;
    // flock with LOCK_NB fails with EWOULDBLOCK when another holder's lock conflicts, which is how
    // a refused sharing mode in OpenSharedFile becomes a sharingViolation.
    case EWOULDBLOCK:
    case EBUSY:
    case ETXTBSY:
        return Cause::sharingViolation;
    case EDEADLK:
    case ENOLCK:
        return Cause::lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Cause::diskFull;
    default:
        return Cause::genericError;
    }
}

FileException FileException::FromErrno(int error, const std::filesystem::path& fileName)
{
    return FileException(CauseFromErrno(error), error, fileName);
}

/*
 * Judges a folder by its type, owner and mode bits, in that order, and names the first that fails;
 * the two public functions differ only in how they obtain the status.
 */
#include "utility/files/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string StatusPrivacyProblem(const struct stat& status, mode_t forbiddenModeBits)
{
    if (!S_ISDIR(status.st_mode))
        return "not a folder";
    if (status.st_uid != geteuid())
        return "owned by user " + std::to_string(status.st_uid);
    // With forbidden bits 022, mode 0775 leaves 020 and is refused; 0755 passes.
    if ((status.st_mode & forbiddenModeBits) != 0)
        return "others may use it";
    return {};
}

} // namespace

std::string FolderPrivacyProblem(const std::filesystem::path& folder, mode_t forbiddenModeBits)
{
    struct stat status {};
    // lstat describes a link itself, so a link to a folder is "not a folder".
    if (lstat(folder.c_str(), &status) != 0)
        return std::strerror(errno);
    return StatusPrivacyProblem(status, forbiddenModeBits);
}

std::string OpenFolderPrivacyProblem(int descriptor, mode_t forbiddenModeBits)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return std::strerror(errno);
    return StatusPrivacyProblem(status, forbiddenModeBits);
}

#include "gui/shell/PrivateRuntimeFolder.h"

#include "utility/files/DataFolder.h"
#include "utility/log/Log.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

bool IsPrivateFolder(const std::filesystem::path& folder, bool create, std::string& why)
{
    if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        why = "not a folder";
        return false;
    }
    if (status.st_uid != geteuid()) {
        why = "owned by user " + std::to_string(status.st_uid);
        return false;
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = "others may write it";
        return false;
    }
    return true;
}

std::filesystem::path PrivateRuntimeFolder(const std::string& socketName)
{
    struct Candidate {
        std::filesystem::path folder;
        bool create;
    };
    std::vector<Candidate> candidates;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        candidates.push_back({runtime, false});
    std::error_code noTemporaryFolder;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(noTemporaryFolder);
    if (!noTemporaryFolder)
        candidates.push_back({temporary / ("Pursuivo-" + std::to_string(geteuid())), true});
    candidates.push_back({GetDataFolderPath() / "Locks", true});

    std::string tried;
    for (const Candidate& candidate : candidates) {
        std::string why;
        if ((candidate.folder / socketName).native().size() >= sizeof(sockaddr_un::sun_path))
            why = "the socket's path is too long";
        else if (IsPrivateFolder(candidate.folder, candidate.create, why))
            return candidate.folder;
        WriteLog(LogLevel::Warning, "Not using \"%s\" for this user's sockets: %s",
                 candidate.folder.c_str(), why.c_str());
        tried += (tried.empty() ? "\"" : ", \"") + candidate.folder.string() + "\" (" + why + ")";
    }
    throw std::runtime_error("No folder of this user's own for its sockets: " + tried);
}

#include "gui/shell/PrivateRuntimeFolder.h"

#include "utility/files/DataFolder.h"
#include "utility/files/PrivateFolder.h"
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

namespace {

// A folder of this user's own that no other user can write; made 0700 when `create` and it is
// missing. `why` receives the reason on false.
bool IsPrivateFolder(const std::filesystem::path& folder, bool create, std::string& why)
{
    if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = std::strerror(errno);
        return false;
    }
    why = FolderPrivacyProblem(folder, S_IWGRP | S_IWOTH);
    return why.empty();
}

} // namespace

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

/*
 * Finds a folder that other users cannot write to and keeps it open as a descriptor, through which
 * sockets are then made, reached and removed. The constructor tries the candidates in order and
 * takes the first that passes. A listener and a connecting process meet because both walk the same
 * list, so they need the same environment and data folder. Socket addresses go through the
 * descriptor under /proc/self/fd, so renaming or replacing the folder's path later does not
 * redirect them.
 */
#include "gui/shell/PrivateRuntimeFolder.h"

#include "utility/files/DataFolder.h"
#include "utility/files/PrivateFolder.h"
#include "utility/log/Log.h"

#include <fcntl.h>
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

constexpr mode_t kOthersMayWrite = S_IWGRP | S_IWOTH;

struct Candidate {
    std::filesystem::path folder;
    bool create;
};

// Order matters, as the first usable folder wins. An unset or empty XDG_RUNTIME_DIR is skipped,
// and so is a temporary folder that cannot be determined. With user id 1000 and /tmp, the second
// candidate is /tmp/Pursuivo-1000.
std::vector<Candidate> Candidates()
{
    std::vector<Candidate> candidates;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        candidates.push_back({runtime, false});
    std::error_code noTemporaryFolder;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(noTemporaryFolder);
    if (!noTemporaryFolder)
        candidates.push_back({temporary / ("Pursuivo-" + std::to_string(geteuid())), true});
    candidates.push_back({GetDataFolderPath() / "Locks", true});
    return candidates;
}

// "/proc/self/fd/<descriptor>/<name>": the folder's path plays no part in it.
std::string AddressText(int descriptor, const std::string& name)
{
    return "/proc/self/fd/" + std::to_string(descriptor) + "/" + name;
}

// Strictly less, to leave room for the ending null that Address copies too. On Linux sun_path has
// 108 bytes: with descriptor 7 the prefix takes 16, so a name may have up to 91.
bool FitsAnAddress(const std::string& text)
{
    return text.size() < sizeof(sockaddr_un::sun_path);
}

sockaddr_un Address(int descriptor, const std::string& name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = AddressText(descriptor, name);
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// The candidate opened without following a link at its end, made 0700 first when `create` and
// it is missing; -1 with the reason in `why`.
int OpenPrivateFolder(const Candidate& candidate, const std::string& socketName, std::string& why)
{
    // A folder that exists already is no failure here; whoever made it, the privacy check on the
    // opened descriptor decides.
    if (candidate.create && mkdir(candidate.folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = std::strerror(errno);
        return -1;
    }
    const int descriptor =
        open(candidate.folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        why = errno == ENOTDIR || errno == ELOOP ? "not a folder" : std::strerror(errno);
        return -1;
    }
    // Checked on the descriptor rather than the path, so the folder examined is the one used
    // afterwards.
    why = OpenFolderPrivacyProblem(descriptor, kOthersMayWrite);
    if (why.empty() && !FitsAnAddress(AddressText(descriptor, socketName)))
        why = "the socket's path is too long";
    if (why.empty())
        return descriptor;
    close(descriptor);
    return -1;
}

// A stream socket, or -1 with errno when `use` fails on it.
template <typename Use>
int SocketAfter(Use use)
{
    const int socketDescriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketDescriptor < 0 || use(socketDescriptor))
        return socketDescriptor;
    // close may change errno, which the caller reads for its log message.
    const int error = errno;
    close(socketDescriptor);
    errno = error;
    return -1;
}

} // namespace

PrivateRuntimeFolder::PrivateRuntimeFolder(const std::string& socketName)
{
    std::string tried;
    for (const Candidate& candidate : Candidates()) {
        std::string why;
        descriptor_ = OpenPrivateFolder(candidate, socketName, why);
        if (descriptor_ >= 0) {
            path_ = candidate.folder;
            return;
        }
        WriteLog(LogLevel::Warning, "Not using \"%s\" for this user's sockets: %s",
                 candidate.folder.c_str(), why.c_str());
        tried += (tried.empty() ? "\"" : ", \"") + candidate.folder.string() + "\" (" + why + ")";
    }
    // The destructor does not run after this throw, so it has no invalid descriptor to close.
    throw std::runtime_error("No folder of this user's own for its sockets: " + tried);
}

PrivateRuntimeFolder::~PrivateRuntimeFolder()
{
    close(descriptor_);
}

int PrivateRuntimeFolder::Listen(const std::string& socketName, int backlog) const
{
    return SocketAfter([&](int socketDescriptor) {
        const sockaddr_un address = Address(descriptor_, socketName);
        // The steps stop at the first failure. A leftover socket file would make bind fail, and a
        // missing one is fine. The mode is set before listen, so no client can connect while the
        // file still has wider permissions.
        return (unlinkat(descriptor_, socketName.c_str(), 0) == 0 || errno == ENOENT) &&
               bind(socketDescriptor, reinterpret_cast<const sockaddr*>(&address),
                    sizeof address) == 0 &&
               fchmodat(descriptor_, socketName.c_str(), S_IRUSR | S_IWUSR, 0) == 0 &&
               listen(socketDescriptor, backlog) == 0;
    });
}

int PrivateRuntimeFolder::Connect(const std::string& socketName) const
{
    return SocketAfter([&](int socketDescriptor) {
        const sockaddr_un address = Address(descriptor_, socketName);
        return connect(socketDescriptor, reinterpret_cast<const sockaddr*>(&address),
                       sizeof address) == 0;
    });
}

void PrivateRuntimeFolder::Remove(const std::string& socketName) const
{
    unlinkat(descriptor_, socketName.c_str(), 0);
}

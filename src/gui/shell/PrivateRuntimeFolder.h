// Where this user's sockets go so that no other local user can pre-create, replace or reach them:
// the session's $XDG_RUNTIME_DIR, else a folder "<temp>/Pursuivo-<uid>" made 0700, else the data
// folder's Locks/. A candidate is taken only when, opened without following a link, it is a
// folder owned by this user that nobody else may write; a folder of the temporary folder that
// another user made first is passed over with a log line.
//
// The chosen folder is held open, and its sockets are bound and reached through that descriptor
// ("/proc/self/fd/<n>/<name>"): a socket's address holds at most 107 bytes, which a path under a
// long home exceeds, and the descriptor names the very folder that was checked, whatever is put
// in its path's place later. (An abstract socket would need no path, but any local user could
// reach it, or take its name first.)
#pragma once

#include <filesystem>
#include <string>

class PrivateRuntimeFolder {
public:
    // The first fit candidate for a socket named `socketName`, made when missing; throws
    // std::runtime_error naming the folders tried when none is.
    explicit PrivateRuntimeFolder(const std::string& socketName);
    ~PrivateRuntimeFolder();
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

    // The folder's path, for messages.
    const std::filesystem::path& Path() const { return path_; }

    // A listening stream socket bound to `socketName` in the folder, readable and writable by this
    // user only; a file of that name (the socket of a killed process) is replaced. -1 with errno
    // on failure.
    int Listen(const std::string& socketName, int backlog) const;
    // A stream socket connected to `socketName` in the folder; -1 with errno on failure.
    int Connect(const std::string& socketName) const;
    // Removes `socketName` from the folder; nothing when it is not there.
    void Remove(const std::string& socketName) const;

private:
    std::filesystem::path path_;
    int descriptor_ = -1; // O_PATH, of the folder checked
};

// Where this user's sockets go so that no other local user can pre-create or replace them: the
// session's $XDG_RUNTIME_DIR, else a folder "<temp>/Pursuivo-<uid>" made 0700, else the data
// folder's Locks/. A candidate is taken only when it is a real folder (no link) owned by this
// user that nobody else may write, and the socket's path fits a Unix socket address; a folder of
// the temporary folder that another user made first is passed over with a log line.
#pragma once

#include <filesystem>
#include <string>

// The first candidate fit for a socket named `socketName`, made when missing; throws
// std::runtime_error naming the folders tried when none is.
std::filesystem::path PrivateRuntimeFolder(const std::string& socketName);

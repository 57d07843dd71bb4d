// How a file is opened: access, sharing, creation and text/binary type as one set of flags, and
// the opening itself.
//
// Sharing between holders is enforced with flock() on the opened file, so it binds every file
// object of this program, in this process or another: an exclusive opening (shareExclusive, the
// default) takes an exclusive lock, a shared one (shareDenyWrite, shareDenyNone) a shared lock.
// An opening that conflicts with a holder fails at once as a sharing violation; the retrying file
// objects wait for the holder under the retry policy.
#pragma once

#include "utility/files/FileException.h"

#include <filesystem>

namespace FileMode {
enum : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000, // the same as shareExclusive
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080, // descriptors are never inherited here; kept for callers
    modeCreate = 0x1000,    // create, truncating an existing file unless modeNoTruncate
    modeNoTruncate = 0x2000,
    typeText = 0x4000,   // CR LF on disk, LF in memory (standard-I/O files only)
    typeBinary = 0x8000, // bytes as they are
    // A file this opening creates is readable and writable by its owner only (0600), for files
    // that may hold passwords or other private data; without it the umask decides.
    createPrivate = 0x10000,
};
inline constexpr unsigned accessMask = 0x0003;
inline constexpr unsigned shareMask = 0x0070;
} // namespace FileMode

// Opens the file as the flags say and takes the sharing lock; an existing file is truncated only
// after the lock is held, so a holder's content is never cut. Returns the descriptor (close on
// exec), or -1 with `error` describing the failure.
int OpenSharedFile(const std::filesystem::path& path, unsigned flags, FileException& error);

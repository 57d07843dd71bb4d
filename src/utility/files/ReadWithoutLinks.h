// Reading a file exactly where a check found it. A path judged by its resolved form (links, "."
// and ".." resolved) can be changed between the check and the read: a part of it swapped for a
// link leads the read anywhere. Here each folder of the path is opened from the one before
// without following a link, so the bytes come from the file the resolved path names, or the
// read is refused because a part of the path became a link since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

struct LinkFreeRead {
    enum class Outcome {
        Read,        // `bytes` holds the file's start, up to the limit
        Link,        // a part of the path is a link
        NotAFile,    // a folder, a pipe, a device...: never opened when seen as such
        Unreadable,  // missing, not permitted, or a read failed
    };
    Outcome outcome = Outcome::Unreadable;
    std::string bytes;
    // The file's size when it was opened; more than bytes.size() when the limit cut it.
    std::uint64_t size = 0;
};

// `resolved` must be absolute. Reads at most `limit` bytes.
LinkFreeRead ReadWithoutLinks(const std::filesystem::path& resolved,
                              std::size_t limit = std::numeric_limits<std::size_t>::max());

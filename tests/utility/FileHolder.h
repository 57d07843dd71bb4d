// A real second process that holds a file open with the given flags for a while, for tests of
// the retry policy.
#pragma once

#include "support/ForkedHolder.h"
#include "utility/files/PosixFile.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <sys/wait.h>

class FileHolder {
public:
    // Returns once the child has the file open.
    FileHolder(const std::filesystem::path& path, unsigned flags, std::chrono::milliseconds hold)
    {
        pid_ = ForkHoldingChild([&] { return std::make_unique<PosixFile>(path, flags); }, hold,
                                &opened_);
    }
    ~FileHolder()
    {
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    bool Opened() const { return opened_; }

private:
    pid_t pid_ = -1;
    bool opened_ = false;
};

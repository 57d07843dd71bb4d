// A real second process that holds a file open with the given flags for a while, for tests of
// the retry policy.
#pragma once

#include "utility/PosixFile.h"

#include <chrono>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class FileHolder {
public:
    // Returns once the child has the file open.
    FileHolder(const std::filesystem::path& path, unsigned flags, std::chrono::milliseconds hold)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            PosixFile file(path, flags);
            char byte = 1;
            (void)!write(ready[1], &byte, 1);
            std::this_thread::sleep_for(hold);
            _exit(0);
        }
        close(ready[1]);
        char byte = 0;
        opened_ = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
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

// A real second process that holds a file open with the given flags, for tests of the retry
// policy: it lets go when the test says so, or once an attempt of anyone else has failed against
// it, so that the attempts meet it first and it goes while they still retry. An attempt opens the
// file, fails to take its lock and closes it again: the close is what follows the failure. The
// open comes before the lock, so a holder that went at the open could be gone before the attempt.
#pragma once

#include "support/ForkedHolder.h"
#include "utility/files/PosixFile.h"

#include <filesystem>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

class FileHolder {
public:
    enum class LetGo { WhenReleased, AfterTheFirstFailedAttempt };

    // Returns once the child has the file open.
    FileHolder(const std::filesystem::path& path, unsigned flags, LetGo letGo)
        : watch_(letGo == LetGo::AfterTheFirstFailedAttempt ? inotify_init1(IN_CLOEXEC) : -1),
          child_(
              [&] {
                  auto file = std::make_unique<PosixFile>(path, flags);
                  // The child keeps its own descriptor until it exits, so every close seen
                  // is another's.
                  if (watch_ >= 0)
                      inotify_add_watch(watch_, path.c_str(), IN_CLOSE);
                  return file;
              },
              watch_)
    {
        if (watch_ >= 0)
            close(watch_);
        watch_ = -1;
    }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    bool Opened() const { return child_.Holds(); }
    void Release() { child_.Release(); }

private:
    int watch_;
    HoldingChild child_;
};

// A real second process that takes something (a lock, an open file) and keeps it until the test
// lets it go, for tests of what another process sees meanwhile. It holds for no set time: on a
// busy machine a hold of some milliseconds may end before the test has even looked.
#pragma once

#include <chrono>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class HoldingChild {
public:
    // Forks a child that calls `take` (which returns whatever keeps the thing held) and tells the
    // parent so; returns once it has, or has died. The child holds until Release(), or until
    // `alsoLetGoOn` (a descriptor it inherits, -1 for none) becomes readable, and then exits
    // without cleaning up, as a killed process does.
    template <typename Take>
    explicit HoldingChild(Take take, int alsoLetGoOn = -1)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, release_) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release_[0]);
            auto held = take();
            char byte = 1;
            (void)!write(ready[1], &byte, 1);
            pollfd letGo[2] = {{release_[1], POLLIN, 0}, {alsoLetGoOn, POLLIN, 0}};
            while (poll(letGo, alsoLetGoOn < 0 ? 1 : 2, -1) < 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(release_[1]);
        release_[1] = -1;
        char byte = 0;
        holds_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~HoldingChild() { Release(); }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    // Whether the child said it holds.
    bool Holds() const { return holds_; }
    // Lets go and waits until the child is gone; true when it exited as told (not crashed).
    bool Release()
    {
        if (release_[0] >= 0) {
            char byte = 1;
            (void)!send(release_[0], &byte, 1, MSG_NOSIGNAL);
            close(release_[0]);
            release_[0] = -1;
        }
        int status = 0;
        const bool exited = pid_ > 0 && waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) &&
                            WEXITSTATUS(status) == 0;
        pid_ = -1;
        return exited;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1}; // the parent's end, the child's end
    bool holds_ = false;
};

// Waits until the process `waiter` (this one by default) is blocked on a file lock, as
// /proc/locks shows; false when it was not within a minute. A lock that a thread waits for
// without end (flock without LOCK_NB) shows there, with "->" before it.
inline bool WaitForALockWaiter(pid_t waiter = getpid())
{
    const std::string pid = " " + std::to_string(waiter) + " ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    do {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            if (line.find(" -> ") != std::string::npos && line.find(pid) != std::string::npos)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Crash tests: work repeated in a child process until a SIGKILL at a random moment stops it, so
// that the files it was writing can be checked as a crash leaves them.
#pragma once

#include <csignal>
#include <functional>
#include <random>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Runs `work` over and over in a child process; returns once the child has begun (-1 when it
// could not start). The child never returns into the test program.
inline pid_t StartChild(const std::function<void()>& work)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    pid_t child = fork();
    if (child != 0) {
        close(ready[1]);
        char byte = 0;
        (void)!read(ready[0], &byte, 1);
        close(ready[0]);
        return child;
    }
    close(ready[0]);
    try {
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        for (;;)
            work();
    } catch (...) {
    }
    _exit(1);
}

// Kills the child after a random moment between `least` and `most` microseconds; false when it
// had ended on its own.
inline bool KillAtRandom(pid_t child, std::mt19937& random, useconds_t least = 2'000,
                         useconds_t most = 60'000)
{
    usleep(std::uniform_int_distribution<useconds_t>(least, most)(random));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

} // namespace testsupport

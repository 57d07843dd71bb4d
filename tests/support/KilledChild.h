// A real second process killed with SIGKILL in the middle of its work, for crash tests: whatever
// a kill -9 can leave in the files, the test then finds. Two shapes: work run once and killed
// after a set time (RunAndKill), or work repeated until a kill at a random moment
// (StartChild + KillAtRandom).
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <functional>
#include <random>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

// Forks a child that signals once it is ready and then runs `work` (which should not return);
// after `runFor` from that signal the child is killed, unless it was killed by SIGKILL (its own)
// before. Returns "" when it ended by SIGKILL, else what happened instead (it ended on its own,
// failed or did not start).
template <typename Work>
std::string RunAndKill(Work work, std::chrono::microseconds runFor)
{
    int ready[2];
    if (pipe(ready) != 0)
        return "no pipe";
    pid_t child = fork();
    if (child < 0)
        return "no fork";
    if (child == 0) {
        close(ready[0]);
        int code = 0;
        try {
            char byte = 1;
            (void)!write(ready[1], &byte, 1);
            work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "crash-test child failed: %s\n", error.what());
            code = 3;
        } catch (...) {
            code = 4;
        }
        _exit(code);
    }
    close(ready[1]);
    char byte = 0;
    bool started = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    int status = 0;
    bool ended = false;
    auto deadline = std::chrono::steady_clock::now() + runFor;
    while (started && !ended && std::chrono::steady_clock::now() < deadline) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return "";
    return WIFEXITED(status) ? "the child ended with " + std::to_string(WEXITSTATUS(status))
                             : "the child ended with signal " + std::to_string(WTERMSIG(status));
}

// Runs `work` in a forked child and waits for it: its exit code, or 128 + the signal that ended
// it.
template <typename Work>
int RunInChild(Work work)
{
    pid_t child = fork();
    if (child == 0) {
        int code = 0;
        try {
            code = work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "child failed: %s\n", error.what());
            code = 100;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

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

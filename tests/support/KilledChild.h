// A real second process killed with SIGKILL in the middle of its work, for crash tests: whatever
// a kill -9 can leave in the files, the test then finds. Two shapes: work run once and killed
// after a set time (RunAndKill), or work repeated until a kill at a random moment
// (StartChild + KillAtRandom).
//
// The child says through a pipe when it begins its work, and every delay before a kill is the
// child's own time since then (WorkClock): on a busy machine a child waiting for a CPU does not
// get on with its work, so a delay in wall time would often kill it before it did anything.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "WorkClock.h"

namespace testsupport {

// Waits until the child has worked for `work` (WorkClock) or has ended; true when it ended, with
// its status in `status`. The clock runs no faster than wall time, so it is read again only once
// the work left could have been done (a millisecond at least): read every millisecond through a
// long wait on a busy machine, it took a fifth of a core, which the starved child then lacked.
inline bool WaitForWork(pid_t child, const WorkClock& clock, std::chrono::microseconds work,
                        int& status)
{
    for (;;) {
        if (waitpid(child, &status, WNOHANG) == child)
            return true;
        const std::chrono::microseconds left = work - clock.Elapsed();
        if (left <= std::chrono::microseconds::zero())
            return false;
        std::this_thread::sleep_for(std::clamp<std::chrono::microseconds>(
            left, std::chrono::milliseconds(1), std::chrono::milliseconds(100)));
    }
}

// Forks a child that signals once it is ready and then runs `work` (which should not return);
// after `runFor` of its work (WorkClock) the child is killed, unless it was killed by SIGKILL
// (its own) before. Returns "" when it ended by SIGKILL, else what happened instead (it ended on
// its own, failed or did not start).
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
    bool ended = !started && waitpid(child, &status, 0) == child;
    if (started)
        ended = WaitForWork(child, WorkClock(child), runFor, status);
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

namespace detail {

using Progress = std::atomic<long>;

// In a child: its count of finished pieces of work, in memory the parent shares.
inline Progress*& OwnProgress()
{
    static Progress* progress = nullptr;
    return progress;
}

// In the parent: the count of each child StartChild made and KillAtRandom has not yet ended.
inline std::map<pid_t, Progress*>& ChildProgress()
{
    static std::map<pid_t, Progress*> progress;
    return progress;
}

inline Progress* MakeSharedProgress()
{
    void* page = mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                      -1, 0);
    return page == MAP_FAILED ? nullptr : new (page) Progress(0);
}

} // namespace detail

// Called in a child after each piece of work it finished, by work that runs on without returning
// to StartChild (which counts each return itself).
inline void ReportProgress()
{
    if (detail::Progress* progress = detail::OwnProgress())
        ++*progress;
}

// Runs `work` over and over in a child process; returns once the child has begun its work (-1
// when it could not start). The child never returns into the test program.
inline pid_t StartChild(const std::function<void()>& work)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    detail::Progress* progress = detail::MakeSharedProgress();
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child != 0) {
        close(ready[1]);
        char byte = 0;
        bool started = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        if (!started) {
            waitpid(child, nullptr, 0);
            return -1;
        }
        detail::ChildProgress()[child] = progress;
        return child;
    }
    close(ready[0]);
    detail::OwnProgress() = progress;
    try {
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        close(ready[1]);
        for (;;) {
            work();
            ReportProgress();
        }
    } catch (...) {
    }
    _exit(1);
}

// Kills a child that StartChild has just returned after a random `least` to `most`
// microseconds of its work (WorkClock); false when it had ended on its own. Two kills in three
// wait first until the child has finished a piece of work, however slow a busy disk makes its
// first one, so that a test's children always get work done; the third may fall while the child
// still opens its stores.
inline bool KillAtRandom(pid_t child, std::mt19937& random, useconds_t least = 2'000,
                         useconds_t most = 60'000)
{
    detail::Progress* progress = nullptr;
    if (auto found = detail::ChildProgress().find(child); found != detail::ChildProgress().end()) {
        progress = found->second;
        detail::ChildProgress().erase(found);
    }
    static unsigned kills = 0;
    const bool afterFirstPiece = progress && kills++ % 3 != 0;
    auto work =
        std::chrono::microseconds(std::uniform_int_distribution<useconds_t>(least, most)(random));
    int status = 0;
    bool ended = false;
    // A child that never finishes a piece (it waits for good) is killed after a minute anyway.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (afterFirstPiece && !ended && progress->load() == 0 &&
           std::chrono::steady_clock::now() < giveUp) {
        ended = waitpid(child, &status, WNOHANG) == child;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!ended)
        ended = WaitForWork(child, WorkClock(child), work, status);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    if (progress)
        munmap(progress, sizeof(detail::Progress));
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace testsupport

#include "utility/process/BoundedProcess.h"

#include "utility/process/SpawnParts.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How often a running program is looked at when it writes nothing.
constexpr std::chrono::milliseconds kLookStep{50};
// How long a program told to end (SIGTERM) has before it is killed.
constexpr std::chrono::milliseconds kEndGrace{2000};

// The parent's end of a pipe from the child, with what came through it.
struct Stream {
    int fd = -1;
    std::string* text = nullptr;
    std::size_t dropped = 0;
};

// Reads what is there; false once the pipe is at its end (or broken).
bool ReadAvailable(Stream& stream)
{
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t count = read(stream.fd, buffer.data(), buffer.size());
        if (count > 0) {
            const std::size_t room =
                kMaxCapturedOutput - std::min(kMaxCapturedOutput, stream.text->size());
            const auto taken = std::min(room, static_cast<std::size_t>(count));
            stream.text->append(buffer.data(), taken);
            stream.dropped += static_cast<std::size_t>(count) - taken;
            // A writer faster than this reader is taken in turns with the other checks.
            if (stream.dropped > 4 * kMaxCapturedOutput)
                return true;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void CloseStream(Stream& stream)
{
    if (stream.fd >= 0)
        close(stream.fd);
    stream.fd = -1;
}

// Waits up to `step` for output and reads it; once both pipes are at their end it only pauses, so
// that the loop does not spin while the program runs on.
void AwaitOutput(std::array<Stream, 2>& streams, std::chrono::milliseconds step)
{
    std::array<pollfd, 2> polled{};
    nfds_t count = 0;
    for (Stream& stream : streams)
        if (stream.fd >= 0)
            polled[count++] = {stream.fd, POLLIN, 0};
    poll(count ? polled.data() : nullptr, count, static_cast<int>(step.count()));
    for (Stream& stream : streams)
        if (stream.fd >= 0 && !ReadAvailable(stream))
            CloseStream(stream);
}

// True once the child ended, with its status; the child is reaped. A child that something else
// reaped first (SIGCHLD ignored) counts as ended with code 1, since its outcome is unknown.
bool Reaped(pid_t child, int& status)
{
    for (;;) {
        const pid_t reaped = waitpid(child, &status, WNOHANG);
        if (reaped == child)
            return true;
        if (reaped < 0 && errno == EINTR)
            continue;
        if (reaped < 0)
            status = W_EXITCODE(1, 0);
        return reaped < 0;
    }
}

// True once the child ended, leaving it waitable: while it is, its process group id cannot be
// taken by another process, so the group can still be signalled safely.
bool Ended(pid_t child)
{
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != EINTR;
    return info.si_pid == child;
}

// Tells the child's whole group to end, kills what is left after the grace, and reaps the child.
int EndGroup(pid_t child)
{
    kill(-child, SIGTERM);
    const auto killAt = Clock::now() + kEndGrace;
    while (!Ended(child) && Clock::now() < killAt)
        usleep(10000);
    kill(-child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Starts the child in a group of its own with its output and error going into the pipes, with
// default signal handling and no blocked signals whatever this process's threads have set.
int Spawn(const std::vector<std::string>& arguments, int outFd, int errFd, pid_t& child)
{
    std::vector<char*> argv = SpawnArgumentVector(arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
    const int error = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

} // namespace

BoundedRun RunBoundedProcess(const std::vector<std::string>& arguments,
                             std::chrono::milliseconds bound, std::stop_token stop)
{
    BoundedRun run;
    if (stop.stop_requested()) {
        run.end = BoundedRun::End::Stopped;
        return run;
    }
    if (arguments.empty() || arguments[0].empty()) {
        run.startError = ENOENT;
        return run;
    }
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        run.startError = errno;
        return run;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        run.startError = errno;
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    pid_t child = 0;
    run.startError = Spawn(arguments, outPipe[1], errPipe[1], child);
    close(outPipe[1]);
    close(errPipe[1]);
    std::array<Stream, 2> streams{Stream{outPipe[0], &run.output}, Stream{errPipe[0], &run.errors}};
    for (Stream& stream : streams)
        fcntl(stream.fd, F_SETFL, fcntl(stream.fd, F_GETFL) | O_NONBLOCK);
    if (run.startError != 0) {
        for (Stream& stream : streams)
            CloseStream(stream);
        return run;
    }

    const auto deadline = Clock::now() + bound;
    int status = 0;
    for (;;) {
        if (Reaped(child, status)) {
            run.end = BoundedRun::End::Exited;
            break;
        }
        const auto now = Clock::now();
        if (stop.stop_requested() || now >= deadline) {
            run.end = stop.stop_requested() ? BoundedRun::End::Stopped : BoundedRun::End::TimedOut;
            status = EndGroup(child);
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        AwaitOutput(streams, std::min(kLookStep, std::max(left, std::chrono::milliseconds(1))));
    }
    // What the program wrote before it ended; a pipe that something it started holds open is
    // read as far as it goes now.
    for (Stream& stream : streams) {
        if (stream.fd >= 0)
            ReadAvailable(stream);
        CloseStream(stream);
    }
    run.exitCode = ExitCodeOfWaitStatus(status);
    run.outputCut = streams[0].dropped > 0;
    return run;
}

/*
 * Starts a program, blocks until it ends and turns its wait status into the returned code. A
 * failure to start or to wait gives 1 with the last error text set, but 1 can also be the
 * program's own exit code.
 */
#include "utility/process/ProcessRunner.h"

#include "utility/process/SpawnParts.h"
#include "utility/runtime/LastError.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Waits for the child; false (with errno) when the wait itself fails.
bool WaitForExit(pid_t child, int& status)
{
    for (;;) {
        if (waitpid(child, &status, 0) == child)
            return true;
        // A signal handler that interrupts the wait leaves the child running, so the wait is taken
        // up again.
        if (errno != EINTR)
            return false;
    }
}

} // namespace

int RunProcessAndWait(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments[0].empty()) {
        SetLastErrorText("No program was given to run.");
        return 1;
    }
    std::vector<char*> argv = SpawnArgumentVector(arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number instead of setting errno.
    if (error != 0) {
        SetLastErrorText("Cannot start \"" + arguments[0] + "\": " + FormatWin32Error(error));
        return 1;
    }

    int status = 0;
    if (!WaitForExit(child, status)) {
        SetLastErrorText("Cannot wait for \"" + arguments[0] + "\": " + FormatWin32Error(errno));
        return 1;
    }
    return ExitCodeOfWaitStatus(status);
}

/*
 * Starts programs with fork and execv and collects their exit status. RunProgram waits for the end
 * at once, while ChildProcess keeps the process id until Running sees the end or Stop forces it.
 * An id of -1 means there is nothing to signal or wait for.
 */
#include "support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// fork + execv; the child writes into `outputFile` and dies with its parent.
pid_t Spawn(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile)
{
    // Built before the fork, because allocating memory is not async-signal-safe. The pointers
    // refer to the caller's strings.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (output < 0)
        return -1;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would ever come, so the child
        // checks for a changed parent and leaves.
        if (getppid() != parent)
            _exit(127);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        int input = open("/dev/null", O_RDONLY);
        if (input >= 0)
            dup2(input, STDIN_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(output);
    return pid;
}

int ExitCode(int status)
{
    // An exit with 3 gives 3; a death by SIGTERM, signal 15, gives 143.
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

int RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile)
{
    pid_t pid = Spawn(arguments, outputFile);
    if (pid < 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return ExitCode(status);
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile)
    : pid_(Spawn(arguments, outputFile))
{
}

ChildProcess::~ChildProcess()
{
    Stop();
}

bool ChildProcess::Running()
{
    if (pid_ < 0)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // The process has been reaped and the system may reuse its id, so Stop must not signal it.
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::Stop()
{
    if (pid_ < 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

} // namespace testsupport

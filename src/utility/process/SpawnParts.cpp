/*
 * Builds the pointer array without copying any text, and folds a wait status into one number, such
 * as 137 for SIGKILL (128 + 9).
 */
#include "utility/process/SpawnParts.h"

#include <sys/wait.h>

std::vector<char*> SpawnArgumentVector(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

int ExitCodeOfWaitStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

// What the program runners (ProcessRunner.h, BoundedProcess.h) share: the argument vector that
// posix_spawn takes, and the exit code of a wait status.
#pragma once

#include <string>
#include <vector>

// Points into `arguments`, which must outlive it; ends with the null that posix_spawn wants.
std::vector<char*> SpawnArgumentVector(const std::vector<std::string>& arguments);
// The program's exit code; 128 plus the signal's number for a program killed by a signal.
int ExitCodeOfWaitStatus(int status);

// Running an outside program and waiting for it to end, however long it takes (a program that may
// hang, such as the dial-up helper, runs through BoundedProcess.h instead). The program gets its
// arguments as a vector, exactly as given: no shell reads them, so blanks, quotes and shell
// characters in an argument have no effect.
#pragma once

#include <string>
#include <vector>

// arguments[0] is the program, found through PATH when it has no "/". The child inherits the
// caller's environment, working folder and standard input, output and error, and no other open
// file. Blocks the calling thread until the program ends and returns its exit code; a program
// killed by a signal gives 128 plus the signal's number. Returns 1 and leaves the reason as the
// calling thread's last error when the program cannot be started.
int RunProcessAndWait(const std::vector<std::string>& arguments);

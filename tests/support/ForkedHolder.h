// A real second process that takes something (a lock, an open file) and keeps it for a while, for
// tests of what another process sees meanwhile.
#pragma once

#include <chrono>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

// Forks a child that calls `take` (which returns whatever keeps the thing held), tells the parent
// through a pipe, keeps it for `hold`, and exits without cleaning up. Returns once the child has
// said so or died: the child's id (-1 when it could not start), and in *taken whether it said so.
template <typename Take>
pid_t ForkHoldingChild(Take take, std::chrono::milliseconds hold, bool* taken = nullptr)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        auto held = take();
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        std::this_thread::sleep_for(hold);
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    bool said = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (taken != nullptr)
        *taken = said;
    return child;
}

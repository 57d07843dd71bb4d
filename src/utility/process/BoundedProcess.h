// Running an outside program that may hang (the dial-up helper): its standard output and error
// are read back, and it may run only so long. The program gets its arguments as a vector with no
// shell between, and starts a process group of its own, so that a program that runs past its
// bound, or whose caller asks it to stop, is ended with everything it started (SIGTERM, and
// SIGKILL for what is still there a moment later). What a program leaves running after it ended
// by itself is not touched.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

// Each stream keeps at most this much; the rest is read and dropped.
inline constexpr std::size_t kMaxCapturedOutput = 1 << 20;

struct BoundedRun {
    enum class End {
        Exited,     // the program ended by itself: exitCode holds its code
        TimedOut,   // it ran past its bound and was ended
        Stopped,    // the caller asked it to stop, and it was ended
        NotStarted, // it could not start: startError holds the errno
    };
    End end = End::NotStarted;
    int exitCode = 0; // a program killed by a signal gives 128 plus the signal's number
    int startError = 0;
    std::string output; // standard output
    std::string errors; // standard error
    bool outputCut = false; // standard output ran past kMaxCapturedOutput: `output` is its start
};

// arguments[0] is the program, found through PATH when it has no "/". Blocks the calling thread
// until the program ends, the bound runs out or `stop` is requested. The child inherits the
// environment, the working folder and standard input, and no other open file.
BoundedRun RunBoundedProcess(const std::vector<std::string>& arguments,
                             std::chrono::milliseconds bound, std::stop_token stop = {});

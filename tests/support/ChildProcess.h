// Outside programs the test fixtures run: helpers (openssl) run to their end, and servers that
// live as long as their fixture. Arguments go to execv as they are; no shell reads them.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// Runs the program (arguments[0], an absolute path) to its end with its output appended to
// `outputFile`; its exit code, 128 + the signal when killed, -1 when it could not start.
int RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile);

// A program running beside the test; it gets SIGTERM when the object goes and when the test
// process dies, so no server outlives its test.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False once the program has ended (or never started).
    bool Running();
    // SIGTERM, then waits for the end.
    void Stop();

private:
    pid_t pid_ = -1;
};

} // namespace testsupport

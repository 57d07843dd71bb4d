// Helpers of the whole-program benches: a measured run in a child process (so that its peak
// memory is its own), the sqlite3 shell started with an argument vector (no command shell), its
// output into a file, and the median of three runs.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace benchprocess {

struct Run {
    double seconds = 0;
    double peakMegabytes = 0;
    double cpuSeconds = 0; // user and system time of the child
};

// Waits for the child; its time from `start`, its peak memory and its processor time.
inline Run WaitFor(pid_t child, std::chrono::steady_clock::time_point start)
{
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        throw std::runtime_error("a measured run failed");
    auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            static_cast<double>(usage.ru_maxrss) / 1024.0,
            seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// The work in a child; false from it fails the run. The child's memory starts as the parent's,
// so the parent should hold little when it calls this.
inline Run RunInChild(const std::function<bool()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("cannot fork");
    if (child == 0)
        _exit(work() ? 0 : 1);
    return WaitFor(child, start);
}

// `sqlite3 <options...> <database> <sql>` with its standard output into `output`.
inline Run RunSqliteShell(std::vector<std::string> arguments, const std::filesystem::path& output)
{
    arguments.insert(arguments.begin(), "sqlite3");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int started = posix_spawnp(&child, "sqlite3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        throw std::runtime_error("cannot start the sqlite3 shell (package sqlite3)");
    return WaitFor(child, start);
}

// How often `what` stands in the file (a report's rows, an export's lines); 0 for no file.
inline std::uintmax_t CountOf(const std::filesystem::path& path, std::string_view what)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    std::string text;
    std::uintmax_t found = 0;
    char buffer[1 << 16];
    std::size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, read);
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++found;
        text.erase(0, text.size() >= what.size() ? text.size() - what.size() + 1 : 0);
    }
    fclose(file);
    return found;
}

// A fresh folder under the temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "pursuivo-bench")
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder");
        folder_ = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(folder_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }
    const std::filesystem::path& Path() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// Medians of time, peak memory and processor time over three runs.
inline Run MedianOfThree(const std::function<Run()>& measure)
{
    std::vector<Run> runs;
    for (int i = 0; i < 3; ++i)
        runs.push_back(measure());
    auto middle = [&runs](double Run::*field) {
        std::vector<double> values;
        for (const Run& run : runs)
            values.push_back(run.*field);
        std::sort(values.begin(), values.end());
        return values[1];
    };
    return {middle(&Run::seconds), middle(&Run::peakMegabytes), middle(&Run::cpuSeconds)};
}

} // namespace benchprocess

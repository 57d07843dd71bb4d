// Time bounds that count a process's own work rather than wall time: on a busy machine a process
// waiting for a CPU does not get on, and a wall-time bound would call that a hang. The program's
// engine threads run at the lowest priority, so beside other busy work they wait the longest.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>

namespace testsupport {

// How far a process has got since the clock was made: the wall time less the longest time one
// of its threads was ready to run but waited for a CPU (from /proc/<pid>/task/*/schedstat). Time
// it spends running, sleeping or waiting for the disk counts, as on an idle machine.
class WorkClock {
public:
    explicit WorkClock(pid_t process)
        : process_(process), start_(std::chrono::steady_clock::now()), waitedAtStart_(Waits())
    {
    }

    std::chrono::microseconds Elapsed() const
    {
        auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start_);
        std::int64_t longest = 0;
        for (const auto& [thread, waited] : Waits()) {
            auto before = waitedAtStart_.find(thread);
            longest =
                std::max(longest, waited - (before == waitedAtStart_.end() ? 0 : before->second));
        }
        return wall - std::chrono::microseconds(longest / 1000);
    }

private:
    // Nanoseconds each thread spent waiting on a run queue; empty when the kernel does not tell.
    // A thread (or the process) that has ended keeps its last reading: a worker that waited long
    // and then ended still held the work up.
    std::map<std::string, std::int64_t> Waits() const
    {
        std::error_code error;
        std::filesystem::directory_iterator tasks("/proc/" + std::to_string(process_) + "/task",
                                                  error);
        for (; !error && tasks != std::filesystem::directory_iterator(); tasks.increment(error)) {
            std::ifstream stat(tasks->path() / "schedstat");
            std::int64_t running = 0;
            std::int64_t waiting = 0;
            if (stat >> running >> waiting)
                lastWaits_[tasks->path().filename().string()] = waiting;
        }
        return lastWaits_;
    }

    pid_t process_;
    std::chrono::steady_clock::time_point start_;
    mutable std::map<std::string, std::int64_t> lastWaits_;
    std::map<std::string, std::int64_t> waitedAtStart_;
};

// Tells when a process has worked for `bound` (WorkClock) since the deadline was set. The clock
// runs no faster than wall time, so it is read only once the bound could have passed: each read
// walks /proc for every thread, and read every few milliseconds it took the CPU that a starved
// engine waited for.
class WorkDeadline {
public:
    WorkDeadline(pid_t process, std::chrono::milliseconds bound) : process_(process), bound_(bound)
    {
        Restart();
    }

    bool Passed()
    {
        if (std::chrono::steady_clock::now() < nextLook_)
            return false;
        const auto worked = clock_->Elapsed();
        if (worked > bound_)
            return true;
        nextLook_ = std::chrono::steady_clock::now() + (bound_ - worked);
        return false;
    }

    void Restart()
    {
        clock_ = std::make_unique<WorkClock>(process_);
        nextLook_ = std::chrono::steady_clock::now() + bound_;
    }

private:
    pid_t process_;
    std::chrono::milliseconds bound_;
    std::unique_ptr<WorkClock> clock_;
    std::chrono::steady_clock::time_point nextLook_;
};

// Tells when a measure of a process's progress has stood still for `limit` of its work.
class StallWatch {
public:
    StallWatch(pid_t process, std::chrono::seconds limit, std::int64_t measure)
        : deadline_(process, limit), last_(measure)
    {
    }

    // True once `measure` has kept its value for the limit.
    bool Stalled(std::int64_t measure)
    {
        if (measure != last_) {
            last_ = measure;
            deadline_.Restart();
            return false;
        }
        return deadline_.Passed();
    }

private:
    WorkDeadline deadline_;
    std::int64_t last_;
};

} // namespace testsupport

/*
 * Splits each log line and passes it, on the thread that wrote it, to the registered sinks. The
 * list of sinks is shared between threads and touched only under its mutex, while the calls
 * themselves work on a copy.
 */
#include "gui/status/LogLineSinks.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

std::mutex sinksMutex; // guards sinks
std::vector<std::shared_ptr<ILogLineSink>> sinks;

// The copied shared pointers keep each sink alive until the dispatch ends, even if it is removed
// meanwhile; such a sink can still receive that one line after its removal.
std::vector<std::shared_ptr<ILogLineSink>> CurrentSinks()
{
    std::lock_guard lock(sinksMutex);
    return sinks;
}

} // namespace

void AddLogLineSink(std::shared_ptr<ILogLineSink> sink)
{
    std::lock_guard lock(sinksMutex);
    sinks.push_back(std::move(sink));
}

void RemoveLogLineSink(const std::shared_ptr<ILogLineSink>& sink)
{
    std::lock_guard lock(sinksMutex);
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void DispatchLogLine(std::time_t, const std::string& line)
{
    std::string time;
    std::string message;
    LogLevel level = LogLevel::Info;
    if (!ParseLogLine(line, &time, &level, &message))
        return;
    if (level == LogLevel::Debug || level == LogLevel::Debug2)
        return;
    // Called outside the lock: a sink may write a log line of its own.
    for (const auto& sink : CurrentSinks())
        sink->OnLogEvent(time, level, message, line);
}

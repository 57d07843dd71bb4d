/*
 * Reads a log file into memory line by line and splits a line into its fields only when it is
 * asked for. Each Load replaces the earlier lines, and a file that cannot be opened leaves the
 * list empty.
 */
#include "utility/log/LogFileLines.h"

#include "utility/log/LogFile.h"

#include <fstream>
#include <mutex>

namespace {

bool ReadLines(const std::filesystem::path& file, std::vector<std::string>& lines,
               const std::function<void()>& progress)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (progress)
            progress();
        // Moving leaves the string in an unspecified but valid state, which is enough because
        // getline empties it before reading.
        lines.push_back(std::move(line));
    }
    return true;
}

} // namespace

bool LogFileLines::Load(const std::filesystem::path& file, bool lock,
                        const std::function<void()>& progress)
{
    lines_.clear();
    if (!lock)
        return ReadLines(file, lines_, progress);
    std::lock_guard guard(GetLogMutex());
    return ReadLines(file, lines_, progress);
}

bool LogFileLines::GetLine(std::size_t index, std::string& time, std::string& message,
                           LogLevel& level) const
{
    if (index >= lines_.size())
        return false;
    if (!ParseLogLine(lines_[index], &time, &level, &message)) {
        // ParseLogLine may have stored a time before it failed on the tag, so the time is cleared
        // here.
        time.clear();
        message = lines_[index];
        level = LogLevel::Info;
    }
    return true;
}

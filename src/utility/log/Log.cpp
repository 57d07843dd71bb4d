/*
 * Takes a log line from the caller's format to the file and on to a hook. WriteLog asks the
 * switches first, so a dropped line costs no formatting; a passing one is built by FormatLogLine,
 * stored by AppendLogLine and given to NotifyLogLine. The hook and the thread number source are
 * process-wide atomic pointers, so they can be replaced while other threads are logging. Failures
 * on the way end as a note on standard error.
 */
#include "utility/log/Log.h"

#include "utility/log/LogFile.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

std::atomic<LogLineHook> logLineHook{nullptr};
std::atomic<LogThreadNumberSource> threadNumberSource{nullptr};

std::string FormatText(const char* format, va_list args)
{
    if (!format)
        return {};
    // The text is formatted twice, first only to measure it. A va_list is used up by the first
    // vsnprintf, so the measuring run gets a copy.
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string CurrentThreadNumber()
{
    std::string number;
    LogThreadNumberSource source = threadNumberSource.load();
    // When the source answers false, whatever it left in the string is dropped and the line gets
    // no prefix.
    if (!source || !source(number))
        return {};
    return number;
}

// The log cannot report its own failures into itself; standard error is the last place left.
void ReportLostLine(const char* reason)
{
    std::fprintf(stderr, "Pursuivo: a log line was lost: %s\n", reason);
}

} // namespace

bool IsLogLevelEnabled(LogLevel level, const LogSwitches& switches)
{
    if (switches.enableLogging == 0)
        return false;
    // With debugMode 1 and logErrorsOnly 1, Debug lines pass while Debug2, Warning and Info lines
    // are dropped.
    switch (level) {
    case LogLevel::Error:
    case LogLevel::Fatal:
        return true;
    case LogLevel::Debug:
        return switches.debugMode >= 1;
    case LogLevel::Debug2:
        return switches.debugMode >= 2;
    default:
        return switches.logErrorsOnly == 0;
    }
}

LogSwitches ReadLogSwitches()
{
    // From the settings held in memory: most lines are debug lines that the switches drop, and a
    // look at the file for each would cost more than the line.
    auto file = LoadRecentConfigFile();
    auto read = [&](const SettingDescriptor& setting) { return ReadSettingInt(*file, setting); };
    LogSwitches switches;
    switches.enableLogging = read(Settings::Service::EnableLogging);
    switches.logErrorsOnly = read(Settings::Service::LogErrorsOnly);
    switches.debugMode = read(Settings::Execution::DebugMode);
    return switches;
}

void WriteLog(LogLevel level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Settings, formatting, the file and the hook may all throw. Catching everything here keeps
    // the exception from the caller and lets va_end run on each path.
    try {
        if (IsLogLevelEnabled(level, ReadLogSwitches())) {
            std::time_t now = std::time(nullptr);
            std::string line =
                FormatLogLine(now, level, CurrentThreadNumber(), FormatText(format, args));
            if (!AppendLogLine(line))
                ReportLostLine("log.txt cannot be opened");
            NotifyLogLine(now, line);
        }
    } catch (const std::exception& failure) {
        ReportLostLine(failure.what());
    } catch (...) {
        ReportLostLine("unknown exception");
    }
    va_end(args);
}

void SetLogLineHook(LogLineHook hook)
{
    logLineHook.store(hook);
}

void NotifyLogLine(std::time_t time, const std::string& line)
{
    // The pointer is loaded once and then used, so a hook removed by another thread between the
    // test and the call cannot lead to a call through null.
    if (LogLineHook hook = logLineHook.load())
        hook(time, line);
}

void SetLogThreadNumberSource(LogThreadNumberSource source)
{
    threadNumberSource.store(source);
}

// Writing to the program log. Every component writes its lines here with a level and a printf
// format; the settings decide which levels reach "log.txt" ("Service" "EnableLogging",
// "Service" "LogErrorsOnly", "Execution" "DebugMode", held in memory: a change by this process
// takes effect at the next line, one by another process or by hand within a second). Each written line is then handed to the application's log-line
// hook on the writing thread. Writing never fails visibly: a line that cannot be stored is lost.
//
//   WriteLog(LogLevel::Error, "Cannot open \"%s\": %s", path.c_str(), reason.c_str());
#pragma once

#include "utility/log/LogLine.h"

#include <cstdint>
#include <ctime>
#include <string>

// Writes one line when the level passes the filter, then calls the log-line hook.
void WriteLog(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The three switches of the filter.
struct LogSwitches {
    std::int32_t enableLogging = 1;
    std::int32_t logErrorsOnly = 0;
    std::int32_t debugMode = 0;
};
// Nothing passes while logging is disabled; errors and fatals always pass otherwise; warnings,
// infos and unknown levels only without "errors only"; debug lines need debug mode 1, second-level
// debug lines debug mode 2, whatever "errors only" says.
bool IsLogLevelEnabled(LogLevel level, const LogSwitches& switches);
// The switches as the settings hold them now.
LogSwitches ReadLogSwitches();

// Called with the time and the whole line (line feed included) of every line written, on the
// writing thread, also when the file could not be written. The application registers it; null
// removes it.
using LogLineHook = void (*)(std::time_t time, const std::string& line);
void SetLogLineHook(LogLineHook hook);
// Calls the registered hook, if any.
void NotifyLogLine(std::time_t time, const std::string& line);

// Gives the calling thread's number for the line prefix "(n) ": true with the number's text, or
// false for a thread without a number. The engine registers its thread counter here; without a
// source no line has a prefix.
using LogThreadNumberSource = bool (*)(std::string& number);
void SetLogThreadNumberSource(LogThreadNumberSource source);

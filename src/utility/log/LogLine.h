// The shape of one line of the program log "log.txt":
//   local time "%Y-%m-%d %H:%M:%S" padded with blanks to 26 characters,
//   the level's tag padded to 14,
//   the message ("(n) " first when the writing thread has a number), line breaks removed,
//   a line feed.
// Padding only adds blanks; a longer field is kept whole.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

enum class LogLevel : int {
    Warning = 0,
    Error = 1,
    Fatal = 2,
    Info = 3,
    Debug = 4,
    Debug2 = 5,
};

// "[WARNING]", "[ERROR]", "[FATAL]", "[INFO]", "[DEBUG]", "[DEBUGLVL2]"; "" for other values.
std::string_view LogLevelTag(LogLevel level);

// The whole line for a message written at `time`. `threadNumber` is the writer's number, or empty
// for a thread without one.
std::string FormatLogLine(std::time_t time, LogLevel level, std::string_view threadNumber,
                          std::string_view message);

// Splits a line: the time is the text before the first "[" without trailing blanks; the level is
// the tag from the first "[" to the first "]" (only the six tags are known); the message is the
// text after that "]" without surrounding blanks (a thread prefix stays in it). Each output is
// filled only when asked for (non-null). False for an empty line, a line without "[", and, when the
// level is asked for, a line without "]" or with an unknown tag.
bool ParseLogLine(std::string_view line, std::string* time, LogLevel* level, std::string* message);

// The log of the senders and dispatchers: their five kinds of line mapped onto the program log.
#pragma once

#include <string>

namespace SendDaemon {

enum SenderLogLevel : int {
    SenderLogInfo = 0,
    SenderLogStatus = 1,
    SenderLogError = 2,
    SenderLogWarning = 3,
    SenderLogDebug = 4,
};

// Writes the text at INFO (0, 1), ERROR (2), WARNING (3) or DEBUG (4). Any other level writes
// nothing and gives false with the invalid-arguments internal error as the last error.
bool LogSenderMessage(int level, const std::string& text);

// printf-style text (cut at 4,096 characters) and its line in the log.
std::string FormatSenderText(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogSenderFormat(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The calling thread's id as the kernel numbers it, for the debug lines; asked of the kernel once
// per thread, since nearly every line of a message's delivery names it.
unsigned SenderThreadNumber();

} // namespace SendDaemon

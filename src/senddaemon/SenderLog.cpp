/*
 * Maps the senders' own levels onto the program log and writes their lines there. Both logging
 * functions translate the level through ToLogLevel; the printf-style one formats only what the log
 * would keep, then hands the finished text to the plain one. Nothing is kept here between calls.
 */
#include "senddaemon/SenderLog.h"

#include "utility/runtime/LastError.h"
#include "utility/log/Log.h"
#include "utility/process/ThreadCounter.h"

#include <cstdarg>
#include <cstdio>

namespace SendDaemon {

namespace {

std::string FormatArguments(const char* format, va_list arguments)
{
    // The terminating zero takes one of the 4,096 bytes, so a text of 5,000 characters comes back
    // as its first 4,095.
    char buffer[4096];
    vsnprintf(buffer, sizeof buffer, format, arguments);
    return buffer;
}

// The program log's level of a sender level; false for a level senders do not have.
bool ToLogLevel(int level, LogLevel& logLevel)
{
    switch (level) {
    case SenderLogInfo:
    case SenderLogStatus:
        logLevel = LogLevel::Info;
        return true;
    case SenderLogError:
        logLevel = LogLevel::Error;
        return true;
    case SenderLogWarning:
        logLevel = LogLevel::Warning;
        return true;
    case SenderLogDebug:
        logLevel = LogLevel::Debug;
        return true;
    default:
        return false;
    }
}

} // namespace

bool LogSenderMessage(int level, const std::string& text)
{
    LogLevel logLevel;
    if (!ToLogLevel(level, logLevel)) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    // The text is passed as an argument, never as the format, so a "%" in it is written as it
    // stands.
    WriteLog(logLevel, "%s", text.c_str());
    return true;
}

std::string FormatSenderText(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatArguments(format, arguments);
    va_end(arguments);
    return text;
}

void LogSenderFormat(int level, const char* format, ...)
{
    // Most sender lines are debug lines the log drops: they are not formatted then.
    LogLevel logLevel;
    // A level without a counterpart passes this test, so that LogSenderMessage still gets to set
    // the last error for it.
    if (ToLogLevel(level, logLevel) && !IsLogLevelEnabled(logLevel, ReadLogSwitches()))
        return;
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatArguments(format, arguments);
    va_end(arguments);
    LogSenderMessage(level, text);
}

unsigned SenderThreadNumber()
{
    return static_cast<unsigned>(CurrentKernelThreadId());
}

} // namespace SendDaemon

#include "senddaemon/SenderLog.h"

#include "utility/runtime/LastError.h"
#include "utility/log/Log.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace SendDaemon {

namespace {

std::string FormatArguments(const char* format, va_list arguments)
{
    char buffer[4096];
    vsnprintf(buffer, sizeof buffer, format, arguments);
    return buffer;
}

} // namespace

bool LogSenderMessage(int level, const std::string& text)
{
    LogLevel logLevel;
    switch (level) {
    case SenderLogInfo:
    case SenderLogStatus:
        logLevel = LogLevel::Info;
        break;
    case SenderLogError:
        logLevel = LogLevel::Error;
        break;
    case SenderLogWarning:
        logLevel = LogLevel::Warning;
        break;
    case SenderLogDebug:
        logLevel = LogLevel::Debug;
        break;
    default:
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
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
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatArguments(format, arguments);
    va_end(arguments);
    LogSenderMessage(level, text);
}

unsigned SenderThreadNumber()
{
    thread_local const unsigned number = static_cast<unsigned>(gettid());
    return number;
}

} // namespace SendDaemon

#include "senddaemon/SenderLog.h"

#include "utility/LastError.h"
#include "utility/Log.h"

namespace SendDaemon {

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

} // namespace SendDaemon

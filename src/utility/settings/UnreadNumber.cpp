#include "utility/settings/UnreadNumber.h"

#include "utility/log/Log.h"

#include <string>

void LogUnreadNumber(std::string_view where, std::string_view stored, NumberRange numbers,
                     std::int32_t defaultValue)
{
    WriteLog(LogLevel::Error,
             "%s holds \"%s\", which is not a whole number from %d to %d; the default %d is used.",
             std::string(where).c_str(), std::string(stored).c_str(), numbers.lowest,
             numbers.highest, defaultValue);
}

#include "utility/settings/UnreadNumber.h"

#include "utility/log/Log.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

void LogUnreadNumber(std::string_view where, std::string_view stored, NumberRange numbers,
                     std::int32_t defaultValue)
{
    // Never destroyed: log lines written while the program's statics are destroyed read settings.
    static auto* const mutex = new std::mutex;
    static auto* const reported = new std::set<std::pair<std::string, std::string>>;
    {
        // Noted before the line is written, since writing it reads the log's own settings again.
        std::lock_guard lock(*mutex);
        if (!reported->emplace(where, stored).second)
            return;
    }
    WriteLog(LogLevel::Error,
             "%s holds \"%s\", which is not a whole number from %d to %d; the default %d is used.",
             std::string(where).c_str(), std::string(stored).c_str(), numbers.lowest,
             numbers.highest, defaultValue);
}

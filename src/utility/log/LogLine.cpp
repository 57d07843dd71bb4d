/*
 * Builds log lines and takes them apart again, with one table of tags serving both directions.
 * Formatting pads the time and the tag to fixed columns, but parsing looks only for the brackets
 * of the tag, so it does not depend on the column widths. A tag changed in the table changes what
 * is written and also which stored lines are still recognised.
 */
#include "utility/log/LogLine.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr std::size_t kTimeWidth = 26;
constexpr std::size_t kTagWidth = 14;

constexpr std::array<std::pair<std::string_view, LogLevel>, 6> kTags{{
    {"[WARNING]", LogLevel::Warning},
    {"[ERROR]", LogLevel::Error},
    {"[FATAL]", LogLevel::Fatal},
    {"[INFO]", LogLevel::Info},
    {"[DEBUG]", LogLevel::Debug},
    {"[DEBUGLVL2]", LogLevel::Debug2},
}};

void AppendPadded(std::string& line, std::string_view field, std::size_t width)
{
    // "[ERROR]" has 7 characters and gets 7 blanks for a width of 14. The size test keeps the
    // subtraction from wrapping around when a field is longer than its column.
    line += field;
    if (field.size() < width)
        line.append(width - field.size(), ' ');
}

} // namespace

std::string_view LogLevelTag(LogLevel level)
{
    for (const auto& [tag, tagLevel] : kTags)
        if (tagLevel == level)
            return tag;
    // A level outside the table still gets its column, as 14 blanks.
    return {};
}

std::string FormatLogLine(std::time_t time, LogLevel level, std::string_view threadNumber,
                          std::string_view message)
{
    std::tm local{};
    localtime_r(&time, &local);
    char timeText[64];
    std::size_t timeLength = std::strftime(timeText, sizeof timeText, "%Y-%m-%d %H:%M:%S", &local);

    std::string line;
    // The 4 stands for "(", ") " and the final line feed.
    line.reserve(kTimeWidth + kTagWidth + threadNumber.size() + message.size() + 4);
    AppendPadded(line, std::string_view(timeText, timeLength), kTimeWidth);
    AppendPadded(line, LogLevelTag(level), kTagWidth);
    if (!threadNumber.empty()) {
        line += '(';
        line += threadNumber;
        line += ") ";
    }
    std::size_t messageStart = line.size();
    line += message;
    // Readers split the file at line feeds, so a break inside a message would make two entries.
    // Breaks are removed without a blank in their place: "a", CR LF, "b" becomes "ab". The search
    // starts at the message, leaving the prefix as it is.
    line.erase(std::remove_if(line.begin() + static_cast<std::ptrdiff_t>(messageStart), line.end(),
                              [](char c) { return c == '\n' || c == '\r'; }),
               line.end());
    line += '\n';
    return line;
}

bool ParseLogLine(std::string_view line, std::string* time, LogLevel* level, std::string* message)
{
    auto open = line.find('[');
    if (line.empty() || open == std::string_view::npos)
        return false;
    auto close = line.find(']', open);
    // Stored before the tag is checked, so a caller may find the time filled even when the result
    // is false.
    if (time)
        *time = TrimWhiteSpaceEnd(line.substr(0, open));
    if (level) {
        if (close == std::string_view::npos)
            return false;
        std::string_view tag = line.substr(open, close - open + 1);
        auto known = std::find_if(kTags.begin(), kTags.end(),
                                  [&](const auto& entry) { return entry.first == tag; });
        if (known == kTags.end())
            return false;
        *level = known->second;
    }
    // Without a "]" this point is reached only when no level was asked for; the message is then
    // empty.
    if (message)
        *message = close == std::string_view::npos
                       ? std::string()
                       : std::string(TrimWhiteSpace(line.substr(close + 1)));
    return true;
}

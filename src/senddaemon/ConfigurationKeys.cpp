/*
 * Turns the raw text of an INI key into a switch, a count or a default; the typed readers go
 * through ReadText, so a failed read and an absent key both look empty to them.
 */
#include "senddaemon/ConfigurationKeys.h"

#include "senddaemon/Configuration.h"
#include "utility/text/AsciiCase.h"
#include "utility/settings/IniText.h"

namespace SendDaemon {

std::string_view BooleanText(bool value)
{
    return value ? "True" : "False";
}

std::string ReadText(const CConfiguration& configuration, std::string_view key)
{
    std::string value;
    if (!configuration.GetValue(key, value))
        return "";
    return value;
}

int ReadCount(const CConfiguration& configuration, std::string_view key, int fallback)
{
    // Read as the Windows profile functions read a number: leading digits, the rest ignored.
    auto number = ParseIniNumber(ReadText(configuration, key));
    // "0" is unusable as a count: with a fallback of 25 it gives 25, while "587" stands.
    return number && *number >= 1 ? *number : fallback;
}

bool ReadSwitch(const CConfiguration& configuration, std::string_view key)
{
    return ToLowerAscii(ReadText(configuration, key)) == "true";
}

bool ReadExactSwitch(const CConfiguration& configuration, std::string_view key)
{
    return ReadText(configuration, key) == "True";
}

bool ReadPresence(const CConfiguration& configuration, std::string_view key)
{
    // The text is not interpreted: "False" also gives true.
    return !ReadText(configuration, key).empty();
}

std::string SendMethodOrDefault(std::string_view sendMethod)
{
    return std::string(sendMethod.empty() ? kDefaultSendMethod : sendMethod);
}

} // namespace SendDaemon

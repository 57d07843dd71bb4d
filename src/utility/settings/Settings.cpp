/*
 * Reads and writes settings by section and key, with a descriptor's storedInRegistry flag choosing
 * between the INI file and the registry keys. On the INI side, number reads end in ReadSettingInt,
 * which applies the allowed range, while texts are escaped on writing and unescaped on reading,
 * and writes to "Zoba.cfg" go through WriteConfigValue. The GetRecent functions follow the same
 * path over a copy held in memory. On the registry side a value is first tested for existence, so
 * that a missing one gives the descriptor's default. A failed write to either store ends in the
 * log.
 */
#include "utility/settings/Settings.h"

#include "utility/files/DataFolder.h"
#include "utility/settings/IniFile.h"
#include "utility/settings/IniSnapshot.h"
#include "utility/settings/IniText.h"
#include "utility/runtime/LastError.h"
#include "utility/log/Log.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/UnreadNumber.h"
#include "utility/settings/WindowsRegistry.h"

#include <optional>

namespace {

// A string_view need not end in a zero byte and cannot be joined to a std::string with "+", so
// views are copied before they are formatted or concatenated.
std::string Text(std::string_view view)
{
    return std::string(view);
}

void LogFailedWrite(std::string_view section, std::string_view key, const std::string& reason)
{
    // The temporary strings live until WriteLog has returned, so the c_str() pointers stay valid
    // while the line is formatted.
    WriteLog(LogLevel::Error, "Failed to store the setting \"%s\" of \"%s\": %s", Text(key).c_str(),
             Text(section).c_str(), reason.c_str());
}

void WriteConfigValue(std::string_view section, std::string_view key, std::string_view value)
{
    // A data folder that cannot be obtained throws; that passes through to the caller.
    if (int error = WriteIniFileValue(GetConfigFilePath(), section, key, value); error != 0)
        LogFailedWrite(section, key, FormatWin32Error(error));
}

WindowsRegistry CurrentUserRegistry()
{
    return WindowsRegistry(RegistryRoot::CurrentUser);
}

} // namespace

std::filesystem::path GetConfigFilePath()
{
    return GetDataFolder() / "Zoba.cfg";
}

std::string GetSettingsRegistryPath(std::string_view section)
{
    // Values already stored stay under the old path when this prefix is changed: reads would no
    // longer find them and would give the defaults.
    return "Software\\Quellan\\Pursuivo\\4\\" + Text(section);
}

std::shared_ptr<const IniDocument> LoadConfigFile()
{
    // A read creates nothing (an absent folder reads as an absent file), so it costs one stat.
    return LoadIniFile(GetDataFolderPath() / "Zoba.cfg");
}

std::shared_ptr<const IniDocument> LoadRecentConfigFile()
{
    // Never destroyed: log lines written while the program's statics are destroyed read it too.
    static CIniSnapshot* const recentConfig = new CIniSnapshot;
    return recentConfig->GetInFolder(GetDataFolderPath(), "Zoba.cfg");
}

std::int32_t GetRecentSettingInt(const SettingDescriptor& setting)
{
    if (setting.storedInRegistry)
        return GetSettingInt(setting);
    // The temporary shared_ptr lives to the end of this statement, so the document outlasts the
    // read even if another thread loads a newer one meanwhile.
    return ReadSettingInt(*LoadRecentConfigFile(), setting);
}

std::string GetRecentSettingString(const SettingDescriptor& setting)
{
    if (setting.storedInRegistry)
        return GetSettingString(setting);
    auto stored = LoadRecentConfigFile()->Find(setting.section, setting.key);
    return UnescapeIniText(stored ? *stored : setting.defaultText);
}

std::int32_t ReadIniInt(const IniDocument& file, std::string_view section, std::string_view key,
                        std::int32_t defaultValue)
{
    // A temporary descriptor with the registry flag off sends plain section-and-key reads through
    // the same parsing, logging and default rules as descriptor reads.
    return ReadSettingInt(file, SettingDescriptor{section, key, {}, defaultValue, false});
}

std::int32_t ReadSettingInt(const IniDocument& file, const SettingDescriptor& setting)
{
    // An empty value is a number never set, as an absent one.
    auto stored = file.Find(setting.section, setting.key);
    if (!stored || stored->empty())
        return setting.defaultNumber;
    // A number outside the setting's range is refused, not moved to the nearest end: with numbers
    // from 1 to 60, a stored "75" gives the default, not 60.
    if (const auto number = setting.numbers.Read(*stored))
        return *number;
    // Place and stored text together decide whether a line is written: "75" read a hundred times
    // logs one line, and a later "80" logs one more.
    LogUnreadNumber("The setting \"" + Text(setting.key) + "\" of \"" + Text(setting.section) +
                        "\" in Zoba.cfg",
                    *stored, setting.numbers, setting.defaultNumber);
    return setting.defaultNumber;
}

std::int32_t ReadIniInt(std::string_view section, std::string_view key, std::int32_t defaultValue)
{
    return ReadIniInt(*LoadConfigFile(), section, key, defaultValue);
}

std::string ReadIniString(std::string_view section, std::string_view key,
                          std::string_view defaultText)
{
    auto stored = LoadConfigFile()->Find(section, key);
    return UnescapeIniText(stored ? *stored : defaultText);
}

void WriteIniInt(std::int32_t value, std::string_view section, std::string_view key)
{
    // Digits and a sign need no escaping, so the number goes in as plain text.
    WriteConfigValue(section, key, std::to_string(value));
}

void WriteIniString(std::string_view text, std::string_view section, std::string_view key)
{
    WriteConfigValue(section, key, EscapeIniText(text));
}

std::string ReadIniStringFromFile(const std::filesystem::path& file, std::string_view section,
                                  std::string_view key, std::string_view defaultText)
{
    auto stored = ReadIniFileValue(file, section, key);
    if (!stored)
        return UnescapeIniText(defaultText);
    if (stored->empty())
        return Text(defaultText);
    return UnescapeIniText(*stored);
}

bool WriteIniStringToFile(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view text)
{
    int error = WriteIniFileValue(file, section, key, EscapeIniText(text));
    if (error == 0)
        return true;
    SetLastErrorText("Failed to write \"" + Text(key) + "\" of \"" + Text(section) + "\" to \"" +
                     file.string() + "\": " + FormatWin32Error(error));
    return false;
}

std::int32_t GetSettingInt(const SettingDescriptor& setting)
{
    if (!setting.storedInRegistry)
        return ReadSettingInt(*LoadConfigFile(), setting);
    auto registry = CurrentUserRegistry();
    std::string path = GetSettingsRegistryPath(setting.section);
    std::string name = Text(setting.key);
    // GetDwordValue returns 0 for a missing value as well as for a stored 0, so only this test
    // lets an absent setting give its default.
    if (!registry.ValueExists(path, name))
        return setting.defaultNumber;
    // Undoes the cast in SetSettingInt: -1 is stored as 4294967295 and becomes -1 again here.
    return static_cast<std::int32_t>(registry.GetDwordValue(path, name));
}

std::string GetSettingNumberText(const SettingDescriptor& setting)
{
    if (!setting.storedInRegistry) {
        auto stored = LoadConfigFile()->Find(setting.section, setting.key);
        // Only a non-empty text that the setting's numbers refuse is returned as it stands. With
        // numbers from 1 to 60, "75" and "abc" are shown unchanged, while " 20 " falls through and
        // is shown as "20", and an empty value as the default number. Returning here also skips
        // ReadSettingInt, so showing the text logs nothing.
        if (stored && !stored->empty() && !setting.numbers.Read(*stored))
            return Text(*stored);
    }
    return std::to_string(GetSettingInt(setting));
}

std::string GetSettingString(const SettingDescriptor& setting)
{
    if (!setting.storedInRegistry)
        return ReadIniString(setting.section, setting.key, setting.defaultText);
    auto registry = CurrentUserRegistry();
    std::string path = GetSettingsRegistryPath(setting.section);
    std::string name = Text(setting.key);
    // An existing but empty text is returned as empty; the default stands in only for a value that
    // is absent.
    if (!registry.ValueExists(path, name))
        return Text(setting.defaultText);
    return registry.GetStringValue(path, name);
}

void SetSettingInt(std::int32_t value, const SettingDescriptor& setting)
{
    if (!setting.storedInRegistry) {
        WriteIniInt(value, setting.section, setting.key);
        return;
    }
    // SetDwordValue reports only true or false, so the log line carries a fixed reason instead of
    // the error text that WriteConfigValue can give.
    if (!CurrentUserRegistry().SetDwordValue(GetSettingsRegistryPath(setting.section),
                                             Text(setting.key), static_cast<std::uint32_t>(value)))
        LogFailedWrite(setting.section, setting.key, "the registry file could not be written");
}

void SetSettingString(std::string_view text, const SettingDescriptor& setting)
{
    if (!setting.storedInRegistry) {
        WriteIniString(text, setting.section, setting.key);
        return;
    }
    if (!CurrentUserRegistry().SetStringValue(GetSettingsRegistryPath(setting.section),
                                              Text(setting.key), Text(text)))
        LogFailedWrite(setting.section, setting.key, "the registry file could not be written");
}

void LoadSupportAddressSetting()
{
    std::string address = GetSettingString(Settings::General::SupportAddress);
    // An empty setting leaves the address already in use by the error texts untouched.
    if (!address.empty())
        SetSupportAddress(std::move(address));
}

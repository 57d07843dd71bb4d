// The settings store: the program's user-level configuration in "Zoba.cfg" in the data folder,
// or, for a descriptor that says so, in the registry stand-in (WindowsRegistry). Every read sees
// the file as it is now, so a change by another thread, another process or a hand edit takes
// effect at the next read. Texts are stored escaped (IniText.h) so that each stays on one line.
//
// Reads never fail: an absent file, section or key gives the default. Writes to "Zoba.cfg" and to
// the registry report nothing to the caller; a failed write is written to the log and the next
// read gives the old value or the default.
#pragma once

#include "utility/settings/IniDocument.h"
#include "utility/settings/SettingDescriptor.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

std::int32_t GetSettingInt(const SettingDescriptor& setting);
std::string GetSettingString(const SettingDescriptor& setting);
void SetSettingInt(std::int32_t value, const SettingDescriptor& setting);
void SetSettingString(std::string_view text, const SettingDescriptor& setting);

// The same for values read on hot paths (a value read for every log line or every message sent):
// "Zoba.cfg" is held in memory and loaded again at the first read after any INI write of this
// process, otherwise at most once a second, so that a change by another process or by hand takes
// effect within a second. A setting kept in the registry stand-in is read as above.
std::int32_t GetRecentSettingInt(const SettingDescriptor& setting);
std::string GetRecentSettingString(const SettingDescriptor& setting);
std::shared_ptr<const IniDocument> LoadRecentConfigFile();

// The data folder joined with "Zoba.cfg", computed afresh for every call.
std::filesystem::path GetConfigFilePath();

// The parsed "Zoba.cfg" as it is now, for reading several values of one moment.
std::shared_ptr<const IniDocument> LoadConfigFile();

// "Zoba.cfg" by section and key. A number is an optional sign and decimal digits, blanks around
// them allowed, within 32 bits or, read through a descriptor, within the setting's numbers; an
// absent key gives the default. Any other value (empty, "12abc", "1e3", "0x10", a number past
// either end) gives the default too, and one line in the log that names the key and the value:
// once for each value, however often a setting is read. A text read gives the unescaped default
// when the key is absent and the empty text when the key is present with an empty value.
std::int32_t ReadIniInt(std::string_view section, std::string_view key, std::int32_t defaultValue);
std::string ReadIniString(std::string_view section, std::string_view key,
                          std::string_view defaultText);
// A number from a loaded file, read as ReadIniInt reads it.
std::int32_t ReadIniInt(const IniDocument& file, std::string_view section, std::string_view key,
                        std::int32_t defaultValue);
std::int32_t ReadSettingInt(const IniDocument& file, const SettingDescriptor& setting);

// What a box shows of a number setting: the number read, or the stored text as it stands when the
// setting does not take it, so that a box shows what the file holds and, left alone, keeps it.
std::string GetSettingNumberText(const SettingDescriptor& setting);
void WriteIniInt(std::int32_t value, std::string_view section, std::string_view key);
void WriteIniString(std::string_view text, std::string_view section, std::string_view key);

// Other INI files (the outgoing accounts' "account.cfg" and "server.cfg"). Unlike "Zoba.cfg", an
// empty stored value reads as the default. The write returns false and leaves the reason as the
// calling thread's last error.
std::string ReadIniStringFromFile(const std::filesystem::path& file, std::string_view section,
                                  std::string_view key, std::string_view defaultText);
bool WriteIniStringToFile(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view text);

// The registry key of a section's settings: "Software\Quellan\Pursuivo\4\<section>".
std::string GetSettingsRegistryPath(std::string_view section);

// Hands the "General" "SupportAddress" setting to the internal-error texts (LastError.h); called
// once at start-up, after which the texts name the configured address.
void LoadSupportAddressSetting();

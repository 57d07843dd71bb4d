/*
 * Keeps registry-like keys and typed values in an INI file. Each operation turns the root and key
 * path into a section name and then goes to the file; the object holds only the root and an
 * optional file path, so it caches nothing between calls. Setters put a type prefix before the
 * value and share SetValue, while getters accept only a value with their own prefix. Sub-keys are
 * not recorded anywhere: they are derived from the section names.
 */
#include "utility/settings/WindowsRegistry.h"

#include "utility/files/DataFolder.h"
#include "utility/settings/IniFile.h"
#include "utility/settings/IniText.h"
#include "utility/text/AsciiCase.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

// These prefixes are part of the file format: changing one makes the values already stored with it
// read as empty or 0.
constexpr std::string_view kTextPrefix = "sz:";
constexpr std::string_view kNumberPrefix = "dword:";

std::string_view RootName(RegistryRoot root)
{
    return root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// The key path without empty parts, so "A\\B\" and "A\B" name the same key.
std::string NormalizedKeyPath(const std::string& keyPath)
{
    std::string normalized;
    std::size_t start = 0;
    // For "A\\B\" the parts are "A", an empty one, "B" and an empty one at the end; the empty ones
    // are skipped, leaving "A\B". The min turns "no further separator" into the end of the path,
    // and start then passes the size, which ends the loop.
    while (start <= keyPath.size()) {
        std::size_t end = std::min(keyPath.find('\\', start), keyPath.size());
        if (end > start) {
            if (!normalized.empty())
                normalized += '\\';
            normalized.append(keyPath, start, end - start);
        }
        start = end + 1;
    }
    return normalized;
}

std::string JoinKeyPath(const std::string& keyPath, const std::string& name)
{
    if (keyPath.empty() || keyPath.back() == '\\')
        return keyPath + name;
    return keyPath + "\\" + name;
}

std::optional<std::string> StoredValue(const std::filesystem::path& file,
                                       const std::string& section, const std::string& valueName)
{
    // A name that the INI format cannot hold reads as absent, without looking in the file.
    if (!IniDocument::IsValidKeyName(valueName))
        return std::nullopt;
    try {
        return ReadIniFileValue(file, section, valueName);
    } catch (const std::exception&) {
        return std::nullopt; // no data folder: nothing can be stored either
    }
}

} // namespace

WindowsRegistry::WindowsRegistry(RegistryRoot root) : root_(root) {}

WindowsRegistry::WindowsRegistry(RegistryRoot root, std::filesystem::path file)
    : root_(root), file_(std::move(file))
{
}

std::filesystem::path WindowsRegistry::DefaultFilePath()
{
    return GetDataFolder() / "Registry.cfg";
}

std::filesystem::path WindowsRegistry::File() const
{
    return file_.empty() ? DefaultFilePath() : file_;
}

std::string WindowsRegistry::SectionName(const std::string& keyPath) const
{
    std::string path = NormalizedKeyPath(keyPath);
    std::string section(RootName(root_));
    // An empty key path stands for the root itself, whose section is the bare root name.
    return path.empty() ? section : section + "\\" + path;
}

bool WindowsRegistry::EnumSubKeyNames(const std::string& keyPath,
                                      std::vector<std::string>& names) const
{
    names.clear();
    std::vector<std::string> sections;
    try {
        sections = LoadIniFile(File())->SectionNames();
    } catch (const std::exception&) {
        return false;
    }
    std::string key = ToLowerAscii(SectionName(keyPath));
    // The closing "\" keeps siblings apart: without it, "Software\App" would also match
    // "Software\Apple".
    std::string prefix = key + "\\";
    // The root exists even in an empty file; another key needs its own section or one below it.
    bool exists = NormalizedKeyPath(keyPath).empty();
    std::vector<std::string> seen;
    for (const std::string& section : sections) {
        std::string lower = ToLowerAscii(section);
        exists = exists || lower == key;
        if (lower.compare(0, prefix.size(), prefix) != 0)
            continue;
        exists = true;
        // Cuts out the part right after the prefix. For the key "Software" the prefix
        // "hkey_current_user\software\" has 27 characters, so
        // "HKEY_CURRENT_USER\Software\Quellan\Pursuivo" gives "Quellan". When no "\" follows, the
        // count becomes huge and substr stops at the end. Positions found in the lower-case copy
        // fit the original, since ASCII lowering keeps the length.
        std::string child =
            section.substr(prefix.size(), section.find('\\', prefix.size()) - prefix.size());
        // Several sections can lie below one child, and their spelling may differ in case; the
        // first spelling met is the one returned.
        if (std::find(seen.begin(), seen.end(), ToLowerAscii(child)) == seen.end()) {
            seen.push_back(ToLowerAscii(child));
            names.push_back(child);
        }
    }
    if (!exists)
        return false;
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return ToLowerAscii(a) < ToLowerAscii(b); });
    return true;
}

bool WindowsRegistry::EnumSubKeyPaths(const std::string& keyPath,
                                      std::vector<std::string>& paths) const
{
    if (!EnumSubKeyNames(keyPath, paths))
        return false;
    // The names are replaced in place by paths that keep the caller's spelling of keyPath; for an
    // empty keyPath they stay bare names.
    for (std::string& path : paths)
        path = JoinKeyPath(keyPath, path);
    return true;
}

bool WindowsRegistry::ValueExists(const std::string& keyPath, const std::string& valueName) const
{
    // True for either type, so a caller that needs a text or a number must still expect the
    // getter's empty or 0.
    return StoredValue(File(), SectionName(keyPath), valueName).has_value();
}

std::string WindowsRegistry::GetStringValue(const std::string& keyPath,
                                            const std::string& valueName) const
{
    auto stored = StoredValue(File(), SectionName(keyPath), valueName);
    if (!stored || !stored->starts_with(kTextPrefix))
        return {};
    return UnescapeIniText(std::string_view(*stored).substr(kTextPrefix.size()));
}

std::uint32_t WindowsRegistry::GetDwordValue(const std::string& keyPath,
                                             const std::string& valueName) const
{
    auto stored = StoredValue(File(), SectionName(keyPath), valueName);
    if (!stored || !stored->starts_with(kNumberPrefix))
        return 0;
    std::string_view digits = std::string_view(*stored).substr(kNumberPrefix.size());
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too large for 32 bits, such as 4294967296, sets the error and gives 0, as does a
    // value without digits.
    return error == std::errc() ? value : 0;
}

bool WindowsRegistry::SetStringValue(const std::string& keyPath, const std::string& valueName,
                                     const std::string& text) const
{
    // An empty text is stored as "sz:", so it still exists and differs from a value never set.
    return SetValue(keyPath, valueName, std::string(kTextPrefix) + EscapeIniText(text));
}

bool WindowsRegistry::SetDwordValue(const std::string& keyPath, const std::string& valueName,
                                    std::uint32_t value) const
{
    return SetValue(keyPath, valueName, std::string(kNumberPrefix) + std::to_string(value));
}

bool WindowsRegistry::SetValue(const std::string& keyPath, const std::string& valueName,
                               const std::string& stored) const
{
    try {
        // An error code from the write and an exception both become false, so the reason does not
        // reach the caller.
        return WriteIniFileValue(File(), SectionName(keyPath), valueName, stored) == 0;
    } catch (const std::exception&) {
        return false; // the data folder cannot be obtained
    }
}

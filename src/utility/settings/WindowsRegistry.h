// The registry as the program uses it: keys below a root, each holding named values that are
// either texts (REG_SZ) or 32-bit numbers (REG_DWORD). Linux has no registry, so the keys live
// in the INI file "Registry.cfg" beside "Zoba.cfg": one section per key, named by the root and
// the key path ("HKEY_CURRENT_USER\Software\..."), one line per value, its type before a colon
// ("sz:" and an escaped text, or "dword:" and a decimal number). Key paths use "\" between their
// parts; key and value names are compared without regard to case, as in the registry.
//
// The operations are virtual so that a component can be handed another implementation. None
// throws: failures show only as false, 0 or an empty text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

enum class RegistryRoot { CurrentUser, LocalMachine };

class WindowsRegistry {
public:
    // Keys in "Registry.cfg" of the data folder, found afresh at every operation.
    explicit WindowsRegistry(RegistryRoot root);
    // Keys in the given file.
    WindowsRegistry(RegistryRoot root, std::filesystem::path file);
    virtual ~WindowsRegistry() = default;

    // The names of the key's direct sub-keys in the order of their names (without case); false
    // and an empty list when the key does not exist. A key exists once a value was set in it or
    // in one of its sub-keys.
    virtual bool EnumSubKeyNames(const std::string& keyPath, std::vector<std::string>& names) const;
    // The same, each name joined to the key path with "\".
    virtual bool EnumSubKeyPaths(const std::string& keyPath, std::vector<std::string>& paths) const;
    virtual bool ValueExists(const std::string& keyPath, const std::string& valueName) const;
    // The text of a text value; empty when the key or value is missing or holds a number.
    virtual std::string GetStringValue(const std::string& keyPath,
                                       const std::string& valueName) const;
    // Creates the key and its parents as needed. False when the name cannot be stored (empty, or
    // holding "=", "]" or a line break) or the file cannot be written.
    virtual bool SetStringValue(const std::string& keyPath, const std::string& valueName,
                                const std::string& text) const;
    // The number of a number value; 0 when the key or value is missing or holds a text.
    virtual std::uint32_t GetDwordValue(const std::string& keyPath,
                                        const std::string& valueName) const;
    virtual bool SetDwordValue(const std::string& keyPath, const std::string& valueName,
                               std::uint32_t value) const;

    // "Registry.cfg" in the data folder.
    static std::filesystem::path DefaultFilePath();

private:
    std::filesystem::path File() const;
    std::string SectionName(const std::string& keyPath) const;
    bool SetValue(const std::string& keyPath, const std::string& valueName,
                  const std::string& stored) const;

    RegistryRoot root_;
    std::filesystem::path file_; // empty: the default file
};

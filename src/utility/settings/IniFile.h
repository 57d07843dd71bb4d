// INI files on disk: reads served from a parsed copy that is kept while the file's identity
// (device, inode, size, modification and change times) stays the same, so a read costs one stat;
// writes that replace the whole file at once, so a reader never sees half a file.
//
// Every write takes the named mutex "Zoba.cfg", reads the file afresh, changes one value and
// renames a fully written and synced copy over the file; it first removes the copies that
// writers killed before their rename left behind. Two processes writing different keys of
// one file therefore both keep their values. A change made by hand is seen at the next read.
#pragma once

#include "utility/settings/IniDocument.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class WakeSignal;

// The parsed file; an empty document when the file does not exist or cannot be read.
std::shared_ptr<const IniDocument> LoadIniFile(const std::filesystem::path& path);
// The same, but null when the file does not exist.
std::shared_ptr<const IniDocument> FindIniFile(const std::filesystem::path& path);

// The stored value of a key (see IniDocument::Find).
std::optional<std::string> ReadIniFileValue(const std::filesystem::path& path,
                                            std::string_view section, std::string_view key);

// Stores the value as it stands (the caller escapes it). Returns 0, or the errno value of the
// failure (EINVAL for a name that cannot be stored or a value with a line break); the file is
// unchanged on failure.
int WriteIniFileValue(const std::filesystem::path& path, std::string_view section,
                      std::string_view key, std::string_view value);

// How many INI writes this process has finished (any file, failed ones included), and writes of
// other processes it was told of: a reader that keeps a parsed copy loads again when it changed.
std::uint64_t IniFileWriteCount();
// Raised after each of those writes, for the threads that wait for a change of a setting.
WakeSignal& IniFileWrittenSignal();
// Another process says that it has written a setting: counted and raised as a write of this
// process, so that the change is read and acted on now rather than at the next look.
void NoteIniFileWrittenElsewhere();

// The name of the named mutex held by every INI write.
inline constexpr const char* kIniWriteMutexName = "Zoba.cfg";

// Unique temporary names: a new folder or a new empty file, named by a random number, created
// atomically (never tested first and created after), private to the user (0700 / 0600).
// Threads and processes of the program choose names one at a time under the named mutex
// "{483C076E-4CFA-4459-88C7-CADFD962C7F7}".
#pragma once

#include <filesystem>
#include <string>

// The named mutex held while a name is chosen.
inline constexpr const char* tempNameMutexName = "{483C076E-4CFA-4459-88C7-CADFD962C7F7}";
// How many names are tried before giving up when every one is taken.
inline constexpr int maxTempNameAttempts = 100;

// A new folder below `base` (created with its missing parents). Throws CZqkException
// "Failed to create the directory \"<path>\". Disk full?" when none can be created.
std::filesystem::path CreateTempDirName(const std::filesystem::path& base);
// False with the reason as the last error; `path` is set only on success.
bool CreateTempDirNameEx(const std::filesystem::path& base, std::filesystem::path& path);

// A new empty file below `base`, "<number>.<extension>", or "<number>" for an empty extension.
// Throws CZqkException "Error saving file \"<path>\": <reason>" when none can be created.
std::filesystem::path CreateTempFileName(const std::filesystem::path& base,
                                         const std::string& extension);
bool CreateTempFileNameEx(const std::filesystem::path& base, const std::string& extension,
                          std::filesystem::path& path);

// A number of the range the names above are drawn from, for a caller that claims the name by an
// atomic operation of its own (a rename that refuses to replace); nothing is created or locked.
std::string DrawTempNameNumber();

// CreateTempFileName in the program's temporary folder with the extension "tmp".
std::filesystem::path CreateTempFileInTempFolder();

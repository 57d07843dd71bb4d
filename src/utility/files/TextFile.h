// Loading and saving a whole text file: LF line ends in memory, CR LF on disk. The bytes are
// taken as they are (no character set conversion). Both open the file exclusively under the
// retry policy.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Replaces the file's content with the text. Throws CZqkException
// "Error saving file \"<path>\": <reason>".
void SaveStringToFile(std::string_view text, const std::filesystem::path& path);
// False with the reason as the last error.
bool SaveStringToFileEx(std::string_view text, const std::filesystem::path& path);

// The whole file. Throws CZqkException "Error reading file \"<path>\": <reason>".
std::string LoadStringFromFile(const std::filesystem::path& path);
// False with the reason as the last error; `text` is replaced only on success.
bool LoadStringFromFileEx(const std::filesystem::path& path, std::string& text);

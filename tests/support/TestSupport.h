// What every test may use: its process's own temporary data folder and the fixture files.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace testsupport {

// The data folder of this test process (PURSUIVO_DATA_DIR), made fresh by the test main and
// removed when the tests end.
std::filesystem::path DataFolder();

// A new empty folder below the data folder's parent, unique for each call.
std::filesystem::path MakeScratchFolder(const std::string& hint = "scratch");

// tests/fixtures/<relative>.
std::filesystem::path FixturePath(const std::string& relative);

std::string ReadFileBytes(const std::filesystem::path& path);
// Whether the process has ended: gone, or a zombie that no one has reaped yet.
bool ProcessEnded(pid_t pid);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

} // namespace testsupport

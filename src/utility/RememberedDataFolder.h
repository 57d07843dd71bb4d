// The data folder for paths taken on every settings read and every log line. GetDataFolder()
// creates the folder chain on each call, which costs a system call per path component; these
// paths instead use the folder as last obtained, and a caller that then finds its file missing
// obtains it afresh with RefreshDataFolder(), which recreates a removed folder.
#pragma once

#include <filesystem>

// The folder of the last RefreshDataFolder() (made by the first call when there was none).
std::filesystem::path RememberedDataFolder();

// GetDataFolder(), remembered for the calls that follow. Throws as GetDataFolder() does.
std::filesystem::path RefreshDataFolder();

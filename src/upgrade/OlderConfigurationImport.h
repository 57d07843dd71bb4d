// The data folder of an older major version of the product, found beside the current one under
// the maker's folder and copied into the current data folder on the user's word.
#pragma once

#include <filesystem>
#include <vector>

class QWidget;

namespace Upgrade {

// Not empty, an existing folder, holding the main configuration file and the lists table.
bool IsOlderConfigurationFolder(const std::filesystem::path& folder);

// The folders an older version kept its data in, oldest product first, for the data folder
// ".../Quellan/Pursuivo/4".
std::vector<std::filesystem::path>
GetOlderConfigurationFolders(const std::filesystem::path& dataFolder);
// The first of them that holds a configuration; empty when none does.
std::filesystem::path FindOlderConfiguration(const std::filesystem::path& dataFolder);

bool AskImportOlderConfiguration(const std::filesystem::path& olderFolder, QWidget* owner);

// Copies the older folder into a staging folder beside the data folder, then moves its entries
// into the data folder, replacing entries of the same name; the older folder's lock files are
// not taken (the running program holds its own). A failed copy leaves the data folder as it
// was; a data folder that holds a configuration already is refused before anything is copied.
void ImportOlderConfiguration(const std::filesystem::path& olderFolder,
                              const std::filesystem::path& dataFolder);

// The import as the program runs it: an older folder holding a file that the upgrade could not
// read (UpgradeSourceCheck.h) is refused, with a std::runtime_error naming that file, before
// anything is copied. The data folder then stays without a configuration, and the next start
// offers the import again.
void ImportReadableOlderConfiguration(const std::filesystem::path& olderFolder,
                                      const std::filesystem::path& dataFolder);

} // namespace Upgrade

// The files of a data folder whose records the upgrade carries into other stores, checked before
// it changes anything: the lists table, each list's companion tables, old member table and field
// names, the UIDs in the inbox folders of the oldest lists, the SQLite databases of the folder's
// top level and the dispatch log of "Mail/Outbox". A table cut short would be read as fewer
// records, or none, and the upgrade would take that for all there was; a database that is none
// would stop it half way.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Upgrade {

// One sentence per damaged file, naming it and saying what is wrong; none for a sound folder.
// Only reads.
std::vector<std::string> FindDamagedUpgradeSources(const std::filesystem::path& folder);

// Raises std::runtime_error with those sentences when there are any.
void CheckUpgradeSources(const std::filesystem::path& folder);

} // namespace Upgrade

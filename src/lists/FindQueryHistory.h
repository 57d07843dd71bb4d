// The last ten queries of the find dialog as stored in FindMember/LastQueries: newest first, each
// written with its ";" doubled and ended by ";". Empty entries are not written: as fillers they
// would run into the doubled ";" of the entry before ("b;" and an empty entry read back as "b;").
#pragma once

#include <string>
#include <vector>

inline constexpr std::size_t kFindHistoryLength = 10;

// ";;" is a ";" inside an entry, a single ";" ends it; empty entries are dropped.
std::vector<std::string> ParseQueryHistory(const std::string& stored);
std::string FormatQueryHistory(const std::vector<std::string>& history);
// The query moved (or put) to the front; at most ten entries.
std::vector<std::string> AddToQueryHistory(std::vector<std::string> history,
                                           const std::string& query);

// Guessing the format of an import file: the formats under which the first records show a
// column of e-mail addresses are the candidates, and the one whose records have the most fields
// wins (the earlier in the registry's order on a tie). A file without such a column is read as
// Excel CSV.
#pragma once

#include "importexport/ImportSource.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Import {

bool LooksLikeEmail(const std::string& text);
// Positions (from 0) of the fields that look like an address.
std::set<std::size_t> FindEmailColumns(const Fields& fields);
// On a fresh source: some column holds addresses in the records after the first (up to ten of
// them; with a single record, that one decides).
bool HasEmailColumn(Source& source);
// The fewest fields among the first ten records; 0 without records.
std::size_t MinFieldCount(Source& source);
// The path must have passed CheckFile. A format whose parser refuses one of the first records
// is no candidate.
std::unique_ptr<Source> DetectSource(const std::string& path);
// The first record of the detected format holds nothing that looks like an address.
bool FirstRecordIsHeader(const std::string& path);

} // namespace Import

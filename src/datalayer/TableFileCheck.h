// Whether a table file can be read as whole records, asked before a step that reads every record
// of it and writes what it read elsewhere: the table itself reads a file cut short as fewer
// records, or none, without an error, and such a step would take that for the whole table.
#pragma once

#include "datalayer/ColumnDescriptor.h"

#include <filesystem>
#include <string>

namespace DataLayer {

// Empty when the file is missing or empty, or holds its header and a whole number of records of
// its version's layout; else a sentence that names the file and says what is wrong with it. Only
// reads. A file of a later version, and one with the remains of an interrupted rewrite or pack
// (which its next open puts right before it reads), are left to the table's own open.
std::string FindTableFileDamage(const std::filesystem::path& path,
                                const ColumnDescriptor* descriptors);

} // namespace DataLayer

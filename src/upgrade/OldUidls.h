// "UIDL.DAT" of a schema-0 list's inbox folder: the server UIDs of the messages the list had
// taken from its mailbox, one table record each (column 1), in the list store's table format.
#pragma once

#include "datalayer/ColumnDescriptor.h"

#include <filesystem>
#include <functional>
#include <string>

namespace Upgrade {

const DataLayer::ColumnDescriptor* OldUidlColumns();

// Calls `onRecord` for every record in order, with its UID, or null for a deleted record. A
// missing file has no records; a file that cannot be opened raises "Error opening file".
void ForEachOldUidl(const std::filesystem::path& path,
                    const std::function<void(const std::string* uid)>& onRecord);

} // namespace Upgrade

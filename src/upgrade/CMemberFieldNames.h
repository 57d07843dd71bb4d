// The names of a list's old custom fields (".MCF" beside the member file): one record of 64 name
// slots; slot i names the values in memo column 9 + i of the member table, "" for no field.
#pragma once

#include "datalayer/CSTable.h"
#include "datalayer/StoreMutex.h"

#include <filesystem>
#include <memory>
#include <string>

namespace Upgrade {

class CMemberFieldNames {
public:
    static constexpr int slotCount = 64;
    static const DataLayer::ColumnDescriptor* GetColumnDescriptors();

    // Opens (created when missing) and makes sure the one record exists; "Error opening file"
    // when the file cannot be opened.
    CMemberFieldNames(const std::filesystem::path& path, bool readOnly);

    int GetCount() const { return slotCount; }
    std::string GetName(int slot);
    void SetName(int slot, const std::string& name);

private:
    DataLayer::StoreMutex mutex_;
    std::shared_ptr<DataLayer::CSTable> table_;
};

} // namespace Upgrade

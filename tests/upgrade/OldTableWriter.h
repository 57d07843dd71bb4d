// Writes table files as an older program left them: only the columns its table version had,
// filled record by record by the caller through the table's own writers.
#pragma once

#include "datalayer/CSTable.h"
#include "datalayer/ColumnDescriptor.h"
#include "datalayer/StoreMutex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

namespace upgradetest {

// The columns of `current` that a file of `version` holds.
inline std::vector<DataLayer::ColumnDescriptor>
ColumnsOfVersion(const DataLayer::ColumnDescriptor* current, int version)
{
    std::vector<DataLayer::ColumnDescriptor> columns;
    for (const DataLayer::ColumnDescriptor* column = current; column->size != 0; ++column)
        if (column->version <= version)
            columns.push_back(*column);
    columns.push_back({0, 0, 0, ""});
    return columns;
}

// `fill` is called with the table at each of `count` appended records.
inline void WriteOldTable(const std::filesystem::path& path,
                          const DataLayer::ColumnDescriptor* current, int version, int count,
                          const std::function<void(DataLayer::CSTable&, int record)>& fill)
{
    std::vector<DataLayer::ColumnDescriptor> columns = ColumnsOfVersion(current, version);
    DataLayer::StoreMutex mutex;
    std::lock_guard hold(mutex);
    DataLayer::CSTable table;
    ASSERT_TRUE(table.Open(path, columns.data(), false, true));
    for (int record = 0; record < count; ++record) {
        table.AppendRecord();
        fill(table, record);
    }
    table.WriteHeader(version);
    table.Close();
}

} // namespace upgradetest

/*
 * Keeps the slot names in the fields of a single record, number 0. The constructor appends that
 * record with blank names when the table has none, so GetName and SetName can go straight to it;
 * both move the table there under the mutex before touching a field.
 */
#include "upgrade/CMemberFieldNames.h"

#include "datalayer/ColumnDescriptor.h"
#include "utility/runtime/ZqkException.h"

#include <cerrno>
#include <mutex>
#include <vector>

namespace Upgrade {

const DataLayer::ColumnDescriptor* CMemberFieldNames::GetColumnDescriptors()
{
    static const std::vector<DataLayer::ColumnDescriptor> columns = [] {
        std::vector<DataLayer::ColumnDescriptor> list(CMemberFieldNames::slotCount,
                                                      {DataLayer::columnText, 64, 4096, ""});
        list.push_back({0, 0, 0, ""});
        return list;
    }();
    return columns.data();
}

CMemberFieldNames::CMemberFieldNames(const std::filesystem::path& path, bool readOnly)
    : table_(std::make_shared<DataLayer::CSTable>())
{
    std::lock_guard hold(mutex_);
    if (!table_->Open(path, GetColumnDescriptors(), readOnly, true))
        ThrowZqkException("Error opening file \"" + path.string() + "\"", errno);
    if (table_->GetRecordCount() == 0) {
        table_->AppendRecord();
        for (int slot = 0; slot < slotCount; ++slot)
            table_->SetField(slot + 1, "");
    }
}

// Slots count from 0 and fields from 1: slot 0 is field 1, slot 63 is field 64. The range is not
// checked here.
std::string CMemberFieldNames::GetName(int slot)
{
    std::lock_guard hold(mutex_);
    table_->GoTo(0);
    return table_->GetField(slot + 1);
}

void CMemberFieldNames::SetName(int slot, const std::string& name)
{
    std::lock_guard hold(mutex_);
    table_->GoTo(0);
    table_->SetField(slot + 1, name);
}

} // namespace Upgrade

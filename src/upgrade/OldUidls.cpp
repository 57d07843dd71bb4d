/*
 * Opens the old UID table read-only and walks its records from first to last, handing each to the
 * caller's callback under one hold of the store lock.
 */
#include "upgrade/OldUidls.h"

#include "datalayer/CSSArrayBase.h"

#include <mutex>

namespace Upgrade {

const DataLayer::ColumnDescriptor* OldUidlColumns()
{
    static const DataLayer::ColumnDescriptor columns[] = {
        {DataLayer::columnText, 80, 512, ""},
        {DataLayer::columnText, 64, 512, ""},
        {0, 0, 0, ""},
    };
    return columns;
}

void ForEachOldUidl(const std::filesystem::path& path,
                    const std::function<void(const std::string* uid)>& onRecord)
{
    if (!std::filesystem::exists(path))
        return;
    // Read-only: the file goes with its folder once its UIDs are copied.
    std::shared_ptr<DataLayer::CSTable> table =
        DataLayer::CSSArrayBase::OpenTable(path, OldUidlColumns(), true);
    DataLayer::StoreMutex mutex;
    // GoTo sets the record that IsDeleted and GetField then read, so the hold spans the whole
    // walk, callbacks included.
    std::lock_guard lock(mutex);
    for (int i = 0; i < table->GetRecordCount(); ++i) {
        table->GoTo(i);
        if (table->IsDeleted()) {
            onRecord(nullptr);
        } else {
            std::string uid = table->GetField(1);
            // The pointer is good only during the call; a callback that keeps the UID must copy
            // it.
            onRecord(&uid);
        }
    }
}

} // namespace Upgrade

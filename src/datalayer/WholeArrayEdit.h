// The editors change custom fields and parse fields as a vector in memory and save it back over
// the record array as a whole. These two walks are shared by those record types; both hold the
// store mutex throughout and run the user interface's message pump between records.
#pragma once

#include "utility/process/WaitPump.h"

#include <cstddef>
#include <mutex>

namespace DataLayer {

// Calls `visit` with every record that is not deleted, in file order.
template <typename Array, typename Visit> void ForEachLiveRecord(Array& array, Visit visit)
{
    std::lock_guard lock(array.GetMutex());
    int count = array.GetCount();
    for (int index = 0; index < count; ++index) {
        RunWaitPump();
        auto record = array.GetAt(index);
        if (!record.IsDeleted())
            visit(record);
    }
}

// Makes the file hold exactly `values`, in order: packs it, rewrites the first records in place
// (`assign` (record, value)), appends initialised records for the rest, deletes the records left
// over and packs again. A record keeps its index while the values before it are unchanged.
//
// Every step is a write in place, an append or a pack, so a kill -9 leaves a readable file that
// never lost the list: before the first pack completes, the old records; then some records
// rewritten and the others old; after the deletions, the deleted records that the next pack (of
// any writer) removes. A kill in the moment between appending a record and writing it leaves
// that one record empty.
template <typename Array, typename Values, typename Assign>
void SaveRecordsInPlace(Array& array, const Values& values, Assign assign)
{
    std::lock_guard lock(array.GetMutex());
    array.Pack();
    int count = array.GetCount();
    int index = 0;
    for (const auto& value : values) {
        RunWaitPump();
        auto record = array.GetAt(index < count ? index : array.Append(true));
        assign(record, value);
        ++index;
    }
    for (; index < count; ++index) {
        RunWaitPump();
        array.GetAt(index).Delete();
    }
    array.Pack();
}

} // namespace DataLayer

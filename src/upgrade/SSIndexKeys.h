// What both forms of an index file share: the keys of the indexed table's records, the sorted
// place of a key among the entries, and the lookup of every live record with a given key.
#pragma once

#include "datalayer/CSTable.h"
#include "datalayer/StoreMutex.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Upgrade {

template <typename Comparer, int KeyColumn> class SSIndexKeys {
public:
    explicit SSIndexKeys(std::shared_ptr<DataLayer::CSTable> table) : table_(std::move(table)) {}

    std::string KeyOf(int record)
    {
        std::lock_guard hold(mutex_);
        table_->GoTo(record);
        return table_->GetField(KeyColumn);
    }

    bool IsDeleted(int record)
    {
        std::lock_guard hold(mutex_);
        table_->GoTo(record);
        return table_->IsDeleted();
    }

    int RecordCount()
    {
        std::lock_guard hold(mutex_);
        return table_->GetRecordCount();
    }

    // The first position whose key is not less than the text.
    std::size_t LowerBound(const std::int32_t* entries, std::size_t count, const std::string& text)
    {
        std::size_t low = 0;
        std::size_t high = count;
        while (low < high) {
            std::size_t middle = low + (high - low) / 2;
            if (Comparer::Compare(KeyOf(entries[middle]), text) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    // Appends the live records whose key equals the text. Stops at the second entry with another
    // key: one stray entry of a damaged index does not hide the ones behind it.
    void FindAll(const std::int32_t* entries, std::size_t count, const std::string& text,
                 std::vector<int>& found)
    {
        int mismatches = 0;
        for (std::size_t i = LowerBound(entries, count, text); i < count; ++i) {
            int record = entries[i];
            if (Comparer::Compare(KeyOf(record), text) == 0) {
                if (!IsDeleted(record))
                    found.push_back(record);
            } else if (++mismatches == 2) {
                break;
            }
        }
    }

    // The live records with their keys, read under one hold of the store lock.
    std::vector<std::pair<std::string, int>> LiveKeys()
    {
        std::lock_guard hold(mutex_);
        std::vector<std::pair<std::string, int>> keys;
        const int count = table_->GetRecordCount(); // asks the file system each time
        for (int record = 0; record < count; ++record) {
            table_->GoTo(record);
            if (!table_->IsDeleted())
                keys.emplace_back(table_->GetField(KeyColumn), record);
        }
        return keys;
    }

    const std::shared_ptr<DataLayer::CSTable>& Table() const { return table_; }

private:
    std::shared_ptr<DataLayer::CSTable> table_;
    DataLayer::StoreMutex mutex_;
};

} // namespace Upgrade

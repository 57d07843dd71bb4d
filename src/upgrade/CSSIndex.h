// A sorted index file over a table file: 32-bit little-endian record numbers, no header, ordered
// by the record's key column ignoring case, a new record before the equal keys already there.
// Every operation maps the file for its own length only; entries move in place in the mapping.
// The file is trusted here; Rebuild goes through a checked in-memory copy.
#pragma once

#include "datalayer/Validation.h"
#include "upgrade/CSSIndexInMem.h"
#include "upgrade/IndexFile.h"
#include "upgrade/KeyCompare.h"
#include "upgrade/SSIndexKeys.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Upgrade {

template <typename Comparer, int KeyColumn> class CSSIndex : public DataLayer::IValidation {
public:
    CSSIndex(std::shared_ptr<DataLayer::CSTable> table, std::filesystem::path path)
        : keys_(std::move(table)), path_(std::move(path))
    {
        DataLayer::RegisterValidation(this);
    }
    ~CSSIndex() override { DataLayer::UnregisterValidation(this); }

    int GetCount() const { return static_cast<int>(IndexFileCount(path_)); }

    void Add(int record)
    {
        std::optional<std::size_t> place;
        if (GetCount() > 0) {
            IndexMapping mapping(path_);
            std::size_t at =
                keys_.LowerBound(mapping.Entries(), mapping.Count(), keys_.KeyOf(record));
            if (at < mapping.Count())
                place = at;
        }
        AppendIndexEntry(path_, record);
        if (!place)
            return;
        IndexMapping mapping(path_);
        std::int32_t* entries = mapping.Entries();
        std::size_t last = mapping.Count() - 1;
        std::memmove(entries + *place + 1, entries + *place, (last - *place) * 4);
        entries[*place] = record;
    }

    void Remove(int record)
    {
        if (GetCount() == 0)
            return;
        std::size_t oldCount = 0;
        bool removed = false;
        {
            IndexMapping mapping(path_);
            std::int32_t* entries = mapping.Entries();
            oldCount = mapping.Count();
            std::int32_t* found = std::find(entries, entries + oldCount, record);
            if (found != entries + oldCount) {
                std::memmove(found, found + 1, (entries + oldCount - found - 1) * 4);
                removed = true;
            }
        }
        if (removed)
            TruncateIndexFile(path_, oldCount - 1);
    }

    // Lowers every entry above the record by one, as after the record was taken out of the table.
    void Renumber(int record)
    {
        IndexMapping mapping(path_);
        for (std::size_t i = 0; i < mapping.Count(); ++i)
            if (mapping.Entries()[i] > record)
                --mapping.Entries()[i];
    }

    void FindAll(const std::string& text, std::vector<int>& found)
    {
        IndexMapping mapping(path_);
        keys_.FindAll(mapping.Entries(), mapping.Count(), text, found);
    }

    void Clear() { DeleteIndexFile(path_); }

    void Rebuild()
    {
        CSSIndexInMem<Comparer, KeyColumn> copy(keys_.Table(), path_);
        copy.Reload();
        copy.Rebuild();
        copy.Save();
    }

private:
    SSIndexKeys<Comparer, KeyColumn> keys_;
    std::filesystem::path path_;
};

using CMembersByEmail = CSSIndex<CCompareEmail, 1>;
using CUidlsByID = CSSIndex<CCompareUidl, 1>;

} // namespace Upgrade

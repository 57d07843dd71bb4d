// An index file loaded into memory: checked on loading (a damaged file is rebuilt from the table),
// changed in memory and written back once, at its end, only when it changed. Used by one thread.
#pragma once

#include "datalayer/Validation.h"
#include "upgrade/SSIndexKeys.h"
#include "utility/log/DebugTrace.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Upgrade {

static_assert(std::endian::native == std::endian::little, "index entries are stored as they lie");

template <typename Comparer, int KeyColumn> class CSSIndexInMem : public DataLayer::IValidation {
public:
    CSSIndexInMem(std::shared_ptr<DataLayer::CSTable> table, std::filesystem::path path)
        : keys_(std::move(table)), path_(std::move(path))
    {
        DataLayer::RegisterValidation(this);
    }

    ~CSSIndexInMem() override
    {
        DataLayer::UnregisterValidation(this);
        try {
            Save();
        } catch (const std::exception& error) {
            DebugTraceLocation();
            DebugTrace("Index file not saved: %s\n", error.what());
        }
    }

    // Loads the file in its order; a missing, short or out-of-range file is rebuilt instead.
    void Reload() override
    {
        entries_.clear();
        std::ifstream in(path_, std::ios::binary);
        if (!in) {
            Rebuild();
            return;
        }
        int count = keys_.RecordCount();
        for (;;) {
            char bytes[4];
            in.read(bytes, 4);
            std::streamsize got = in.gcount();
            if (got == 0)
                break;
            std::int32_t value = 0;
            std::memcpy(&value, bytes, 4);
            if (got < 4 || value < 0 || value >= count) {
                DebugTraceLocation();
                DebugTrace("Corrupt index file: %s\n", path_.string().c_str());
                Rebuild();
                return;
            }
            entries_.push_back(value);
        }
        dirty_ = false;
    }

    void Rebuild()
    {
        DebugTraceLocation();
        DebugTrace("Rebuilding the index file: %s\n", path_.string().c_str());
        // The order of adding the live records one by one, each before the equal keys already
        // there: by key, and among equal keys the later record first. Keys are read in one pass.
        std::vector<std::pair<std::string, int>> keys = keys_.LiveKeys();
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
            int order = Comparer::Compare(a.first, b.first);
            return order != 0 ? order < 0 : a.second > b.second;
        });
        entries_.clear();
        entries_.reserve(keys.size());
        for (const auto& key : keys)
            entries_.push_back(key.second);
        dirty_ = true;
    }

    // Before the records with an equal key.
    void Add(int record)
    {
        std::size_t at = keys_.LowerBound(entries_.data(), entries_.size(), keys_.KeyOf(record));
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), record);
        dirty_ = true;
    }

    // Removes the record's entry and renumbers the records behind it.
    void Remove(int record)
    {
        auto found = std::find(entries_.begin(), entries_.end(), record);
        if (found != entries_.end())
            entries_.erase(found);
        for (std::int32_t& entry : entries_)
            if (entry > record)
                --entry;
        dirty_ = true;
    }

    void FindAll(const std::string& text, std::vector<int>& found)
    {
        keys_.FindAll(entries_.data(), entries_.size(), text, found);
    }

    void Save()
    {
        if (!dirty_)
            return;
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(reinterpret_cast<const char*>(entries_.data()),
                      static_cast<std::streamsize>(entries_.size() * 4));
        if (!out)
            ThrowZqkException("Error opening file \"" + path_.string() + "\"", 0);
        dirty_ = false;
    }

    const std::vector<std::int32_t>& Entries() const { return entries_; }
    int GetCount() const { return static_cast<int>(entries_.size()); }

private:
    SSIndexKeys<Comparer, KeyColumn> keys_;
    std::filesystem::path path_;
    std::vector<std::int32_t> entries_;
    bool dirty_ = false;
};

} // namespace Upgrade

// A table file seen as an array of records of type T. The record type supplies:
//   - static const ColumnDescriptor* GetColumnDescriptors(): its column array;
//   - a constructor (table, index, mutex name, owning array, template store), as CSSItem's;
//   - void Reset(): the starting values of a record appended with initialisation.
// Construct builds the record object for an index; collections whose records need more context
// pass their own functor, which may reach the collection through the array pointer.
//
// Every operation but the constructors, GetAt and GetTable holds the store mutex while it runs.
#pragma once

#include "datalayer/CSSArrayBase.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace DataLayer {

template <typename T> struct DefaultConstruct {
    T operator()(const std::shared_ptr<CSTable>& table, int index, const std::string& mutexName,
                 const CSSArrayBase* array, ITemplateStore* templateStore) const
    {
        return T(table, index, mutexName, array, templateStore);
    }
};

template <typename T, typename Construct = DefaultConstruct<T>>
class CSSArray : public CSSArrayBase {
public:
    // Opens the file (Open below); raises "Error opening file \"<path>\"" after 5 seconds.
    CSSArray(const std::filesystem::path& path, bool readOnly, ITemplateStore* templateStore)
        : CSSArrayBase(Open(path, readOnly), templateStore)
    {
    }
    CSSArray(const CSSArray& other) = default;
    CSSArray& operator=(const CSSArray& other) = default;

    static std::shared_ptr<CSTable> Open(const std::filesystem::path& path, bool readOnly)
    {
        return OpenTable(path, T::GetColumnDescriptors(), readOnly);
    }

    // The record object for the index; no range check and no file access.
    T GetAt(int index) const
    {
        return Construct()(GetTable(), index, GetMutexName(), this, GetTemplateStore());
    }

    // Appends a record; with `initialize` the new record receives its class's starting values.
    int Append(bool initialize)
    {
        std::lock_guard lock(GetMutex());
        int index = GetTable()->AppendRecord();
        if (initialize)
            GetAt(index).Reset();
        return index;
    }

protected:
    // Another array over a table that is open already (shared, not reopened).
    CSSArray(std::shared_ptr<CSTable> table, ITemplateStore* templateStore)
        : CSSArrayBase(std::move(table), templateStore)
    {
    }

    bool OpenOnce(const std::filesystem::path& path)
    {
        return CSSArrayBase::OpenOnce(path, T::GetColumnDescriptors());
    }
};

} // namespace DataLayer

// The part of a record array that does not depend on its record type: the shared open table,
// the array's own handle on the store mutex and the template store handed to every record. Copies
// share the table; it is closed when the last array or record object using it goes.
#pragma once

#include "datalayer/CSTable.h"
#include "datalayer/StoreMutex.h"

#include <filesystem>
#include <memory>
#include <string>

namespace DataLayer {

class ITemplateStore;

class CSSArrayBase {
public:
    CSSArrayBase(const CSSArrayBase& other);
    CSSArrayBase& operator=(const CSSArrayBase& other);
    virtual ~CSSArrayBase();

    int GetCount() const;
    // Empties the table: the clear hook, then the file is emptied, closed (and so deleted) and
    // opened again on the same path, so the array stays usable.
    void RemoveAll();
    // Removes every deleted record; later records change their index.
    void Pack();

    // The shared table; the Internal error when the array has none.
    const std::shared_ptr<CSTable>& GetTable() const;
    // The array's handle on the store mutex: hold it across several calls for a consistent view.
    StoreMutex& GetMutex() const { return mutex_; }
    const std::string& GetMutexName() const { return mutexName_; }
    ITemplateStore* GetTemplateStore() const { return templateStore_; }

    // Opens a table under the store mutex, retrying every 100 ms for 5 seconds while it cannot be
    // opened; then raises "Error opening file \"<path>\"" with the last failure's errno.
    static std::shared_ptr<CSTable> OpenTable(const std::filesystem::path& path,
                                              const ColumnDescriptor* descriptors, bool readOnly);

protected:
    CSSArrayBase(std::shared_ptr<CSTable> table, ITemplateStore* templateStore);

    // Called by RemoveAll before the table is emptied; nothing by default.
    virtual void OnRemoveAll() {}

    // The collection open: the table's Open on the existing table object, writable, created when
    // missing, once. False when it fails.
    bool OpenOnce(const std::filesystem::path& path, const ColumnDescriptor* descriptors);
    // The collection close.
    void CloseTable();

private:
    std::shared_ptr<CSTable> table_;
    std::string mutexName_;
    mutable StoreMutex mutex_;
    ITemplateStore* templateStore_ = nullptr;
};

} // namespace DataLayer

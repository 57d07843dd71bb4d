// One record of a table file, addressed by its index: the base of every record class. A record
// object is a handle: copies address the same record, and its data stays in the file. Every
// operation holds the store mutex and makes the record current first, so two objects for one
// record may be used from different threads.
#pragma once

#include "datalayer/CSTable.h"
#include "datalayer/StoreMutex.h"

#include <memory>
#include <string>

namespace DataLayer {

class CSSArrayBase;
class ITemplateStore;

class CSSItem {
public:
    CSSItem(std::shared_ptr<CSTable> table, int index, const std::string& mutexName,
            const CSSArrayBase* array, ITemplateStore* templateStore);
    CSSItem(const CSSItem& other);
    CSSItem& operator=(const CSSItem& other);
    virtual ~CSSItem();

    bool IsDeleted() const;
    // The deletion hook, then the record is marked "Y"; it stays in the file until a pack.
    void Delete();
    std::string GetField(int column) const;
    void SetField(int column, const std::string& text);
    // The leading decimal number of the text; 0 when there is none.
    int GetIntField(int column) const;
    // Written as "%i".
    void SetIntField(int column, int value);

    // Same index in the same table file (paths compared byte for byte).
    bool operator==(const CSSItem& other) const;

    int GetIndex() const { return index_; }
    const std::shared_ptr<CSTable>& GetTable() const { return table_; }
    StoreMutex& GetMutex() const { return mutex_; }
    const std::string& GetMutexName() const { return mutexName_; }
    const CSSArrayBase* GetArray() const { return array_; }
    ITemplateStore* GetTemplateStore() const { return templateStore_; }

    // Fixed-column accessors shared by the record classes: GetField1 () is GetField (1), and so on.
#define DATALAYER_NUMBERED_FIELD(n)                                                                \
    std::string GetField##n() const                                                                \
    {                                                                                              \
        return GetField(n);                                                                        \
    }                                                                                              \
    void SetField##n(const std::string& text)                                                      \
    {                                                                                              \
        SetField(n, text);                                                                         \
    }                                                                                              \
    int GetIntField##n() const                                                                     \
    {                                                                                              \
        return GetIntField(n);                                                                     \
    }                                                                                              \
    void SetIntField##n(int value)                                                                 \
    {                                                                                              \
        SetIntField(n, value);                                                                     \
    }
#define DATALAYER_NUMBERED_FIELDS_DECADE(d)                                                        \
    DATALAYER_NUMBERED_FIELD(d##0)                                                                 \
    DATALAYER_NUMBERED_FIELD(d##1)                                                                 \
    DATALAYER_NUMBERED_FIELD(d##2)                                                                 \
    DATALAYER_NUMBERED_FIELD(d##3)                                                                 \
    DATALAYER_NUMBERED_FIELD(d##4)                                                                 \
    DATALAYER_NUMBERED_FIELD(d##5)                                                                 \
    DATALAYER_NUMBERED_FIELD(d##6)                                                                 \
    DATALAYER_NUMBERED_FIELD(d##7)                                                                 \
    DATALAYER_NUMBERED_FIELD(d##8)                                                                 \
    DATALAYER_NUMBERED_FIELD(d##9)
    DATALAYER_NUMBERED_FIELD(1)
    DATALAYER_NUMBERED_FIELD(2)
    DATALAYER_NUMBERED_FIELD(3)
    DATALAYER_NUMBERED_FIELD(4)
    DATALAYER_NUMBERED_FIELD(5)
    DATALAYER_NUMBERED_FIELD(6)
    DATALAYER_NUMBERED_FIELD(7)
    DATALAYER_NUMBERED_FIELD(8)
    DATALAYER_NUMBERED_FIELD(9)
    DATALAYER_NUMBERED_FIELDS_DECADE(1)
    DATALAYER_NUMBERED_FIELDS_DECADE(2)
    DATALAYER_NUMBERED_FIELDS_DECADE(3)
    DATALAYER_NUMBERED_FIELDS_DECADE(4)
    DATALAYER_NUMBERED_FIELDS_DECADE(5)
    DATALAYER_NUMBERED_FIELDS_DECADE(6)
    DATALAYER_NUMBERED_FIELDS_DECADE(7)
    DATALAYER_NUMBERED_FIELD(80)
#undef DATALAYER_NUMBERED_FIELDS_DECADE
#undef DATALAYER_NUMBERED_FIELD

protected:
    // Record hooks in their order; all do nothing by default. Delete calls the first; the record
    // classes that override the others say when they run.
    virtual void OnDelete() {}
    virtual void OnRecordAdded() {}
    virtual void OnRecordRemoved() {}

    // The shared table with this record made current; call while holding GetMutex().
    CSTable& CurrentTable() const;

private:
    std::shared_ptr<CSTable> table_;
    int index_;
    std::string mutexName_;
    mutable StoreMutex mutex_;
    const CSSArrayBase* array_;
    ITemplateStore* templateStore_;
};

} // namespace DataLayer

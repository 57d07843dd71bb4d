// The action log of one list ("N.ACL"): one record per thing that happened to a subscriber
// (subscribed or unsubscribed by a rule, added or removed by hand, sent a message). Records are
// appended and never edited; the action report reads them. A writer appends a record and then
// writes its fields one by one, so a kill -9 between leaves a record with the fields written so
// far and the others empty.
#pragma once

#include "datalayer/CSSArray.h"
#include "datalayer/CSSItem.h"
#include "datalayer/ColumnDescriptor.h"

#include <cstdint>
#include <vector>
#include <string>
#include <string_view>

namespace DataLayer {

class CAction : public CSSItem {
public:
    // Codes of column 4.
    enum Type : int {
        typeSubscribe = 0,
        typeUnsubscribe = 1,
        typeManualAdd = 2,
        typeManualRemove = 3,
        typeSend = 4,
    };

    using CSSItem::CSSItem;

    static const ColumnDescriptor* GetColumnDescriptors();

    std::string GetEmail() const { return GetField(1); }
    void SetEmail(const std::string& email) { SetField(1, email); }
    // Seconds since 1970 (UTC), stored as a signed 32-bit decimal: a later time is kept wrapped.
    std::int64_t GetTime() const;
    void SetTime(std::int64_t time);
    // Free text naming what caused the event ("Manual", a job's name ...).
    std::string GetSource() const { return GetField(3); }
    void SetSource(const std::string& source) { SetField(3, source); }
    int GetType() const { return GetIntField(4); }
    void SetType(int type) { SetIntField(4, type); }

    // "Subscribe" ... "Send"; empty for a code outside 0 to 4.
    static std::string GetTypeName(int type);

    // E-mail, time and source emptied; the type stays.
    void Reset();
};

// One action as a whole, for an append in one piece.
struct ActionEntry {
    std::string email;
    std::int64_t time = 0; // seconds since 1970 (UTC), stored as SetTime stores it
    std::string source;
    int type = CAction::typeSend;
};

// Records of the log as the file holds them, read in one piece: a reader of the whole log goes
// through it a few thousand records at a time without a hold of the store per field, and holds
// the store only for each piece's one read.
class ActionRecords {
public:
    ActionRecords(std::vector<char> bytes, const std::vector<TableColumn>& columns,
                  int recordLength);

    int Count() const { return count_; }
    bool IsDeleted(int record) const;
    // Texts as GetEmail and GetSource give them; `scratch` holds a text that had to be converted
    // from the legacy code page.
    std::string_view Email(int record, std::string& scratch) const { return Text(record, 1, scratch); }
    std::string_view Source(int record, std::string& scratch) const { return Text(record, 3, scratch); }
    std::int64_t Time(int record) const;
    int Type(int record) const;

private:
    // The column's bytes up to its end or first NUL; empty for a column the file has not.
    std::string_view Raw(int record, int column) const;
    std::string_view Text(int record, int column, std::string& scratch) const;

    std::vector<char> bytes_;
    std::vector<TableColumn> columns_;
    int recordLength_ = 0;
    int count_ = 0;
};

class CActions : public CSSArray<CAction> {
public:
    using CSSArray<CAction>::CSSArray;

    // At most `count` records from `first` on, fewer at the end of the log (none past it).
    ActionRecords ReadRecords(int first, int count) const;

    // Appends the action with all its fields in one write (a kill -9 leaves all or nothing);
    // returns its index.
    int AppendWhole(const ActionEntry& entry);
    // Appends the actions in order, all in one write with the store held once.
    void AppendWholeMany(const std::vector<ActionEntry>& entries);
};

} // namespace DataLayer
